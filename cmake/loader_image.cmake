# The WebView2 loader that Zolva.exe embeds (ZOLVA_LOADER_IMAGE). A setting
# that names no file, or a file that is not an x64 DLL exporting
# CreateCoreWebView2EnvironmentWithOptions, stops the build here. Every
# configuration says what it embeds, and writes that line to
# loader-image.txt in the build folder for the build scripts to repeat.
if(ZOLVA_LOADER_IMAGE)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/loader-info ${ZOLVA_LOADER_IMAGE}
    OUTPUT_VARIABLE info ERROR_VARIABLE why RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "ZOLVA_LOADER_IMAGE can't be built into Zolva.exe: ${why}")
  endif()
  # Checked again whenever the file changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZOLVA_LOADER_IMAGE})
  string(REPLACE " " ";" info "${info}")
  list(GET info 0 version)
  list(GET info 1 sha256)
  set(ZOLVA_LOADER_LINE "Zolva.exe embeds WebView2Loader.dll ${version}, SHA-256 ${sha256}")
else()
  set(ZOLVA_LOADER_LINE "Zolva.exe embeds no WebView2 loader")
endif()
message(STATUS "${ZOLVA_LOADER_LINE}")
file(WRITE ${CMAKE_BINARY_DIR}/loader-image.txt "${ZOLVA_LOADER_LINE}\n")
