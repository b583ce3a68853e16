# Whole-file replacement for the state files of the settings and the store.
target_sources(vakro_platform PRIVATE
  atomic_file.cpp)
