# Sorts the client's C++ sources into those every program built on the client shares and the variants a program
# compiles with its own definitions (see tivora_add_client_library in tivoraClient/CMakeLists.txt).
#
# A source is a variant when it reads TIVORA_PATRONDESK, when a program replaces it (a file at the same relative
# path in one of the variant folders), or when it includes a variant, directly or through other client files.
#
# Included at configure time for tivora_client_variants(); run as a script (cmake -P) by the build to find a
# source whose kind changed since the configuration: it then marks the configuration stale and fails, so the next
# build configures again.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.21)
endif()

# tivora_client_variants(<out var> <client folder> "<variant folders>" "<sources>"): the variants' relative paths.
function(tivora_client_variants out dir variant_dirs sources)
    set(_variants "")
    set(_relatives "")
    foreach(_source IN LISTS sources)
        file(RELATIVE_PATH _relative ${dir} ${_source})
        list(APPEND _relatives ${_relative})
        set(_replaced FALSE)
        foreach(_variant_dir IN LISTS variant_dirs)
            if(EXISTS ${_variant_dir}/${_relative})
                set(_replaced TRUE)
            endif()
        endforeach()
        file(STRINGS ${_source} _lines REGEX "TIVORA_PATRONDESK|^[ \t]*#[ \t]*include[ \t]*\"")
        if(_replaced OR _lines MATCHES "TIVORA_PATRONDESK")
            list(APPEND _variants ${_relative})
        endif()
        # The client files it includes, by the client folder's path or its own folder's.
        get_filename_component(_own_folder ${_relative} DIRECTORY)
        string(MAKE_C_IDENTIFIER "${_relative}" _key)
        set(_includes_${_key} "")
        # A source and its header go together: moc reads the header of every source it sees, so a header whose
        # source is compiled per library must be too.
        get_filename_component(_stem ${_relative} NAME_WE)
        foreach(_sibling_extension .h .cpp)
            set(_sibling ${_stem}${_sibling_extension})
            if(_own_folder)
                set(_sibling ${_own_folder}/${_sibling})
            endif()
            if(NOT _sibling STREQUAL _relative AND EXISTS ${dir}/${_sibling})
                list(APPEND _includes_${_key} ${_sibling})
            endif()
        endforeach()
        foreach(_line IN LISTS _lines)
            if(_line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
                if(EXISTS ${dir}/${CMAKE_MATCH_1})
                    list(APPEND _includes_${_key} ${CMAKE_MATCH_1})
                elseif(_own_folder AND EXISTS ${dir}/${_own_folder}/${CMAKE_MATCH_1})
                    list(APPEND _includes_${_key} ${_own_folder}/${CMAKE_MATCH_1})
                endif()
            endif()
        endforeach()
    endforeach()
    # Whatever includes a variant is a variant, until nothing changes.
    set(_changed TRUE)
    while(_changed)
        set(_changed FALSE)
        foreach(_relative IN LISTS _relatives)
            if(_relative IN_LIST _variants)
                continue()
            endif()
            string(MAKE_C_IDENTIFIER "${_relative}" _key)
            foreach(_name IN LISTS _includes_${_key})
                if(_name IN_LIST _variants)
                    list(APPEND _variants ${_relative})
                    set(_changed TRUE)
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    list(SORT _variants)
    set(${out} ${_variants} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND TIVORA_CLIENT_VARIANTS_CHECK)
    # -D TIVORA_CLIENT_VARIANTS_CHECK=<file written at configure time> -D STAMP=<file to write>
    include(${TIVORA_CLIENT_VARIANTS_CHECK})
    tivora_client_variants(_now ${CLIENT_DIR} "${VARIANT_DIRS}" "${SOURCES}")
    if(NOT "${_now}" STREQUAL "${CONFIGURED_VARIANTS}")
        file(TOUCH ${STALE_MARKER})
        message(FATAL_ERROR "The client's variant sources changed since the configuration (a source now reads or "
                            "no longer reads TIVORA_PATRONDESK, or its includes changed); build again to configure "
                            "anew.")
    endif()
    file(TOUCH ${STAMP})
endif()
