# cmake -DROOT=<Debian's Firebird root> -DFOLDER=<folder to make> -DCONF=<our firebird.conf>
#   -P FirebirdFolder.cmake
# Makes the Firebird configuration folder that the programs point the client at (see
# src/database/EngineConfiguration.h): our firebird.conf, the engine's plugins and message file
# reached through links to Debian's, and intl/ with a real copy of the character-set library and
# its configuration (the engine does not take a library reached through a link:
# "CHARACTER SET WIN1252 is not defined").
foreach(variable ROOT FOLDER CONF)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "FirebirdFolder.cmake: ${variable} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${FOLDER}/intl)
configure_file(${CONF} ${FOLDER}/firebird.conf COPYONLY)
configure_file(${ROOT}/intl/fbintl.conf ${FOLDER}/intl/fbintl.conf COPYONLY)
file(COPY_FILE ${ROOT}/intl/libfbintl.so ${FOLDER}/intl/libfbintl.so ONLY_IF_DIFFERENT)
foreach(entry plugins firebird.msg)
  file(REMOVE ${FOLDER}/${entry})
  file(CREATE_LINK ${ROOT}/${entry} ${FOLDER}/${entry} SYMBOLIC)
endforeach()
