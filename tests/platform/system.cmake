# Tests of the registry stand-in, locks and the machine's resources.
vakro_test(vakro_platform_system_tests
  SOURCES
    system_test_folders.cpp
    system_test_lock.cpp
    system_test_registry.cpp
    system_test_resources.cpp
  DEPENDS vakro_platform)
