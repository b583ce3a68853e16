# Registry stand-in, locks, clock and the other system facilities.
target_sources(vakro_platform PRIVATE
  bounded_read.cpp
  clock.cpp
  cpu_features.cpp
  file_lock.cpp
  file_registry.cpp
  file_system.cpp
  machine_facts.cpp
  registry.cpp
  registry_tree.cpp
  system_info.cpp
  system_registry.cpp)
