// Worksheet files (.qs): a text file of nested records in braces, written
// in lines of at most 65 bytes, holding the program version, the option
// bits, the region fonts and one record per region (its text, its picture
// or its expression in the DAG text form).
//
// The writer and the reader share one open file, a line buffer and a
// recovery point: every error shows its dialog (through `file_messages`)
// and unwinds to write_session_file or read_session_file, which close the
// file and return 1.
#pragma once

#include <cstdio>
#include <string>

#include "dag.h"

struct SessionRegion;
struct FontDescriptor;
struct Raster;

// Where the reader and writer report their errors; the worksheet window
// points these at its dialogs, tests at recorders.
struct FileMessages {
    void (*error)(const char* message);          // "Error Dialog"
    void (*file_error)(const char* word);        // "File Error Dialog" for errno
    void (*notice)(const char* message);         // a load that went on after a loss
    // A question; true for OK.
    bool (*query)(const char* message, const char* ok, const char* cancel, int cancel_is_default);
};
extern FileMessages file_messages;

// Error codes of both directions.
enum SessionFileError {
    SF_INVALID = 1,    // not a worksheet, or a field missing or wrong
    SF_NEWER = 2,      // made by a newer version
    SF_NO_MEMORY = 3,  // the region index table cannot grow
    SF_TRUNCATED = 4,  // end of file before END
    SF_IO = 5,         // the file cannot be opened, or a write fails
};

// The VERSION record of the last file read; its header goes back into the
// next file written.
struct SaveHeaderRecord {
    int major = 1, minor = 0;
    std::string interface_name, interface_version;
    bool has_header = false;
    std::string header;
};
extern SaveHeaderRecord SaveHeader;

// The option bits of the GLOBALS record: pi (Replace Mode, Automatic
// Separators), pd (Show Status Bar, Display Region Boundaries).  The window
// sets `globals_changed` to bring its toggles in line after a load.
int get_pi_globals();
int get_pd_globals();
void set_pi_globals(int bits);
void set_pd_globals(int bits);
extern void (*globals_changed)();

// Writes the worksheet; regions must be numbered (index 2, 3, ...).  The old
// file is replaced only when the whole new one is on disk.  0 on success.
int write_session_file(const char* path, int region_count);
// Reads the records of path and appends the regions to the list.  Regions
// read before an error stay.  0 on success.
int read_session_file(const char* path);
// The same for a file already open (closed afterwards).
int read_session_stream(std::FILE* file);
// Reads the VERSION record only: 0 when path is a worksheet this program
// reads; otherwise the error's dialog is shown and 1 returned.
int check_session_file(const char* path);
// Output records dropped by the last read because their expression could
// not be read.
extern int DroppedOutputRecords;

// ---- Writing primitives (the region types' save operations use them) ----
void sf_writebytes(const char* bytes, int n);
void sf_writeatom(const char* bytes, int n);
void sf_puts(const char* text);
void sf_putc(int byte);
void sout_char(int byte);
void sout_int(int value);
void sout_quoted_bytes(const char* bytes, int n);
void sout_quoted_string(const char* text);
void start_record(const char* name);
void end_record();
void write_text_record(int font, const char* bytes, int n);
void write_dag_record(const Word* dag);
void write_raster_record(const Raster& raster);
void write_font_descriptor(int id, FontDescriptor* fd);

// ---- Reading primitives (the DAG text reader reads through these) ----
int sf_getc();
int sf_getc_s();
void sf_ungetc(int byte);

// Fills the save column of the operation table for input, comment and
// output regions, and points the font table and the DAG text stream at
// this writer.
void install_session_file_services();

int inp_save(SessionRegion* r);
int com_save(SessionRegion* r);
int out_save(SessionRegion* r);
