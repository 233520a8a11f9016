# Data compiled into the programs.
#
# The string tables (resources/strings/<id>.xml) and the update-loader images 141 and 142 become
# byte arrays of the engine (cmake/EmbedFiles.cmake), so that the engine needs no resource system.
# The GUI's pictures stay in the Qt resource system (zelta_add_gui_images below).

# Embeds "ID=PATH" items as the EmbeddedBlob table symbol into target; rebuilt when a file changes.
function(zelta_embed_files target symbol)
    set(items "")
    set(paths "")
    foreach(item IN LISTS ARGN)
        string(FIND "${item}" "=" eq)
        math(EXPR from "${eq} + 1")
        string(SUBSTRING "${item}" ${from} -1 path)
        list(APPEND paths "${path}")
        if(items STREQUAL "")
            set(items "${item}")
        else()
            set(items "${items}|${item}")
        endif()
    endforeach()
    set(output ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DSYMBOL=${symbol} "-DFILES=${items}"
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
        DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
        COMMENT "Embedding ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()

file(GLOB ZELTA_STRING_TABLES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/strings/*.xml)
set(ZELTA_STRING_TABLE_ITEMS "")
foreach(table IN LISTS ZELTA_STRING_TABLES)
    get_filename_component(id "${table}" NAME_WE)
    list(APPEND ZELTA_STRING_TABLE_ITEMS "${id}=${table}")
endforeach()
zelta_embed_files(zelta_engine kEmbeddedStringTables ${ZELTA_STRING_TABLE_ITEMS})

# Update-loader images: the placeholders of resources/bios/ unless a real image is given.
set(ZELTA_LOADER_IMAGE_141 "" CACHE FILEPATH "Update-loader image 141 to embed instead of the placeholder")
set(ZELTA_LOADER_IMAGE_142 "" CACHE FILEPATH "Update-loader image 142 to embed instead of the placeholder")
set(ZELTA_LOADER_IMAGE_ITEMS "")
foreach(id IN ITEMS 141 142)
    set(image "${ZELTA_LOADER_IMAGE_${id}}")
    if(image STREQUAL "")
        set(image ${CMAKE_CURRENT_LIST_DIR}/bios/${id}.bin)
    else()
        get_filename_component(image "${image}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
        message(STATUS "Update-loader image ${id}: ${image}")
    endif()
    if(NOT EXISTS "${image}" OR IS_DIRECTORY "${image}")
        message(FATAL_ERROR "Update-loader image ${id} not found: ${image}")
    endif()
    list(APPEND ZELTA_LOADER_IMAGE_ITEMS "${id}=${image}")
endforeach()
zelta_embed_files(zelta_engine kEmbeddedLoaderImages ${ZELTA_LOADER_IMAGE_ITEMS})

# Artwork drawn by tools/artwork (":/images/<id>.png", with "@2x" variants): the window icon 128
# (one file per size), the wizard header 129, the about-box logo 137 and the busy animation 138.
function(zelta_add_gui_images target)
    file(GLOB images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/images/*.png)
    if(images)
        qt_add_resources(${target} "zelta_images"
            PREFIX "/"
            BASE ${PROJECT_SOURCE_DIR}/resources
            FILES ${images})
    endif()
endfunction()
