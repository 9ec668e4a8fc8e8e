{VERSION 1 0 "X11/Motif" "1.0"}{GLOBALS 1 2}{FONT 0 "-misc-fixed-
medium-r-normal--13-120-75-75-c-70-iso8859-1" "fixed" "Courier" 4
 12 192 "Courier" 10}{SCP_R 1 0 7{INP_R 2 0 "> "{TEXT 0 4 "x+1;"}
}{OUT_R 3 0 2{TEXT 0 19 "hello \{world\} \"q\" \\"}}{COM_R 4 0
{TEXT 0 200 "                                                    \+
                                                                 \+
                                                                 \+
                  "}}{COM_R 5 0{TEXT 0 8 "caf\351\012new"}}{OUT_R
 6 0 0{DAG (3n3\`f`,3n3\`x`p4}}{SEP_R 7 0}{GRH_R 8 0{RASTER 10 2 
1 2 0102FF80}}}{END}
