#include "wsservices.h"

#include "dagtext.h"
#include "display.h"
#include "textio.h"

WorksheetServices wsservices;

namespace {

// The lower layers reach the window through records of their own.  A program
// that links this table routes them through it, so that filling the table (at
// start-up, or with a test's stand-ins) is all it has to do.
const bool lower_layers_routed = [] {
    install_text_routing();
    memusage_hook = [](long bytes, long maxbytes) { wsservices.update_memory_label(bytes, maxbytes); };
    dagtextstream.put_text = [](const char* text) { wsservices.sf_puts(text); };
    dagtextstream.get_byte = [] { return wsservices.sf_getc_s(); };
    dagtextstream.unget_byte = [](int byte) { wsservices.sf_ungetc(byte); };
    resultdisplay.init_output = [](int kind, DAG d) { return wsservices.init_output(kind, d); };
    resultdisplay.reinit_output = [] { wsservices.reinit_output(); };
    resultdisplay.xppFormat = [](int context, DAG d) { return wsservices.xppFormat(context, d); };
    resultdisplay.layout_Label = [](DAG d, int n) { wsservices.layout_Label(d, n); };
    resultdisplay.output_printline = [](const char* text, int length) { wsservices.output_printline(text, length); };
    return true;
}();

}  // namespace
