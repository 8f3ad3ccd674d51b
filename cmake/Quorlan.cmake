# Shared build settings and the helpers every area's CMakeLists.txt uses.

add_library(quorlan_options INTERFACE)
target_compile_options(quorlan_options INTERFACE -Wall -Wextra)
# Warnings that third-party headers set off are not ours to fix.
target_include_directories(quorlan_options INTERFACE ${PROJECT_SOURCE_DIR})

if(QUORLAN_SANITIZE AND QUORLAN_TSAN)
    message(FATAL_ERROR "QUORLAN_SANITIZE and QUORLAN_TSAN cannot be combined")
endif()
if(QUORLAN_SANITIZE)
    # float-cast-overflow is off by default in UBSan; out-of-range conversions must be caught.
    set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
             -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()
if(QUORLAN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Every library is instrumented for coverage; only the fuzz programs link libFuzzer's main.
    set(_fuzz -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_fuzz} -fsanitize=fuzzer-no-link)
    add_link_options(${_fuzz})
elseif(QUORLAN_FUZZ)
    message(WARNING "QUORLAN_FUZZ needs clang; the fuzz targets are not built")
endif()
if(QUORLAN_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# quorlan_add_library(<area> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# Builds every .cpp in the area's folder (and its detail/ folder) into quorlan_<area>,
# with the alias quorlan::<area>.
function(quorlan_add_library area)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
    add_library(quorlan_${area} STATIC ${_sources})
    add_library(quorlan::${area} ALIAS quorlan_${area})
    target_link_libraries(quorlan_${area} PUBLIC quorlan_options ${ARG_DEPS}
                          PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quorlan_add_tests(<area> [DEPS <targets>...])
# One test program per area from every *Test.cpp in tests/<area>/, each test case in CTest.
function(quorlan_add_tests area)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${area}_tests ${_sources})
    target_link_libraries(${area}_tests PRIVATE quorlan_options quorlan_test_support ${ARG_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${area}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QUORLAN_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()
