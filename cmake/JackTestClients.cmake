# The tests' and benchmarks' own JACK clients (tests/quenta): a receiver that
# records what reaches its ports, a plain sender to set beside the program,
# and the matching of what arrived against what was sent. One library for
# every check and benchmark that runs a JACK server; each calls this
# function, which makes it once.
function(volbren_jack_test_clients)
  if(TARGET volbren_jack_test_clients OR NOT TARGET PkgConfig::JACK)
    return()
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/tests/quenta)
  add_library(volbren_jack_test_clients STATIC ${dir}/JackReceiver.cpp ${dir}/ReceivedCycles.cpp
                                               ${dir}/PlainSender.cpp ${dir}/Arrivals.cpp)
  target_include_directories(volbren_jack_test_clients PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(volbren_jack_test_clients PUBLIC PkgConfig::JACK)
  volbren_warnings(volbren_jack_test_clients)
endfunction()
