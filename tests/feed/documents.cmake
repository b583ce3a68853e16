# Tests of manifests, build candidates, repository documents, the product
# merge and the vault catalogue.
target_sources(vakro_feed_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_selection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_document_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository_merge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_catalog_test.cpp)
