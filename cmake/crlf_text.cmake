# cmake -DSOURCE=FILE -DOUTPUT=FILE -P crlf_text.cmake: copies a text file with its line ends
# made CR LF, as Windows programs show them.
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
