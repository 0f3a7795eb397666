# Every text the interface shows has its Hindi: lupdate reads the sources into a
# copy of the translation file, and nothing may come out unfinished.
# -D LUPDATE=<lupdate> -D SOURCE_DIR=<app folder> -D TS=<kassora_hi.ts> -D WORK=<scratch folder>
file(MAKE_DIRECTORY ${WORK})
configure_file(${TS} ${WORK}/check_hi.ts COPYONLY)
execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none -extensions cpp,h,qml
                        ${SOURCE_DIR} -ts ${WORK}/check_hi.ts
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status})")
endif()
file(READ ${WORK}/check_hi.ts text)
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"unfinished\">" missing "${text}")
if(missing)
  string(REGEX REPLACE "[ \n]*<translation type=\"unfinished\">" "" missing "${missing}")
  message(FATAL_ERROR "Not translated into Hindi (run the update_translations target and translate):\n${missing}")
endif()
