# Tests of manifests, build candidates, repository documents, the product
# merge and the vault catalogue.
vakro_test(vakro_feed_document_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform_manifest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/release_selection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repository_document_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repository_merge_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vault_catalog_test.cpp
  DEPENDS vakro_feed vakro_settings vakro_net vakro_sign)
