# Manifests, build candidates, repository documents, the product merge and
# the vault catalogue.
target_sources(vakro_feed PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/build_candidate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_catalog.cpp)
