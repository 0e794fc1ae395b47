# Writes the demo model's source with the hard disk installed: the "OpHDD" device option's default choice
# becomes "EnaOpHDD". Stops when the source no longer has the line to change, so the variant cannot quietly
# become the demo model again.
file(READ ${SOURCE} text)
set(from "[OpHDD] default=DisOpHDD")
string(FIND "${text}" "${from}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no line \"${from}\" to turn into the disk variant")
endif()
string(REPLACE "${from}" "[OpHDD] default=EnaOpHDD" text "${text}")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT} "${text}")
