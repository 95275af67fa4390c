# Delay-import libraries for the system libraries that are no known DLL (hid, wtsapi32, comctl32, comdlg32,
# gdiplus). Windows looks for a statically imported DLL in the program's folder first, so a file
# of that name beside the program would be loaded in its place; delay-loaded, each is loaded at
# its first use by the hook in platform/win32/dll_search_win32.cpp, from the system folder only.
# vundro_delay_import(<name>...) makes lib<name>_delay.a from the toolchain's import library
# and defines the target vundro_delay_<name> that links it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE VUNDRO_TRIPLE OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(VUNDRO_DLLTOOL NAMES ${VUNDRO_TRIPLE}-dlltool REQUIRED)

function(vundro_delay_import)
  foreach(name IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
                    OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${import_lib}" OR NOT EXISTS "${import_lib}")
      message(FATAL_ERROR "No import library lib${name}.a")
    endif()
    # The functions the import library names: __imp_<name> (64-bit), __imp__<name>[@n] (32-bit).
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_lib} OUTPUT_VARIABLE symbols)
    string(REGEX MATCHALL "__imp_[^\r\n]+" imports "${symbols}")
    list(REMOVE_DUPLICATES imports)
    set(def "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(symbol IN LISTS imports)
      string(REGEX REPLACE "^__imp_" "" export "${symbol}")
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(REGEX REPLACE "^_" "" export "${export}")
      endif()
      string(APPEND def "${export}\n")
    endforeach()
    set(def_file ${CMAKE_BINARY_DIR}/delay/${name}.def)
    file(WRITE ${def_file} "${def}")
    set(out ${CMAKE_BINARY_DIR}/delay/lib${name}_delay.a)
    set(kill_at "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(kill_at --kill-at)
    endif()
    add_custom_command(OUTPUT ${out}
      COMMAND ${VUNDRO_DLLTOOL} --input-def ${def_file} --dllname ${name}.dll ${kill_at} --output-delaylib ${out}
      DEPENDS ${def_file}
      COMMENT "Delay-import library for ${name}.dll"
      VERBATIM)
    add_custom_target(vundro_delay_${name}_lib DEPENDS ${out})
    # The i686 linker drops the loading stub of a function that is only reached through its
    # __imp_ slot (a call the header marks dllimport), leaving that delay slot 0: a jump to
    # address 0 at the first call. These headers mark every function dllimport unless the DLL's
    # own build macro is set, so it is set everywhere: calls then go through the stub.
    if(name STREQUAL "comctl32" OR name STREQUAL "comdlg32")
      string(TOUPPER "_${name}_" own_build_macro)
      add_compile_definitions(${own_build_macro})
    endif()
    add_library(vundro_delay_${name} INTERFACE)
    add_dependencies(vundro_delay_${name} vundro_delay_${name}_lib)
    target_link_libraries(vundro_delay_${name} INTERFACE ${out})
  endforeach()
endfunction()
