# The signed test channel, made at test time by tests of the channel client
# and of the subsystems after it.
target_sources(vakro_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_channel.cpp)
target_link_libraries(vakro_test_support PUBLIC vakro_sign vakro_channel_documents)
# A signed repository of as many made-up products as asked.
target_sources(vakro_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/large_repository.cpp)
