# The launcher's version identity, fixed when it is built.
set(VAKRO_PACKAGE_VERSION "0.4.1" CACHE STRING "The launcher's plain three-number version")
set(VAKRO_BUILD_VERSION "0.4.110" CACHE STRING "The launcher's build version (patch * 100 + revision)")
set(VAKRO_RELEASE_DATE "2026-10-17" CACHE STRING "The launcher's release date, shown in the version banner")
