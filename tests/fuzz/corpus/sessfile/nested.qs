{VERSION 1 0 "other" "2" "my header" 17 {X 1}}
{GLOBALS 3 3 99}{UNKNOWN {NESTED "}" 1} 2}
{SCP_R 1 0 4 {INP_R 2 0 {ODD 1}{TEXT 0 5 "a\+
 b\q\101"}}
{COM_R 3 0 {TEXT 0 3 "lon
g and cut"}}
{OUT_R 4 0 2 {DAG (3n3\`f`,3n3\`x`p4} {TEXT 0 3 "f(x,x)"}}
{OUT_R 5 0 3 {TEXT 0 2 "ok"}} stray 12 "words" }}
{END}