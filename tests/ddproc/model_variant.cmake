# Writes OUT: the model source IN with its colour and media dialog classes set to COLOUR and MEDIA.
file(READ ${IN} text)
string(REGEX REPLACE "\nDlg_ColorSetting +TYPE[0-9]+" "\nDlg_ColorSetting ${COLOUR}" text "${text}")
string(REGEX REPLACE "\nDlg_MediaType +TYPE[0-9]+" "\nDlg_MediaType ${MEDIA}" text "${text}")
file(WRITE ${OUT} "${text}")
