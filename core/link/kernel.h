// The kernel link: start-up of the worksheet program, the main loop, and the
// three message framings on the two kernel pipes.
//
// Every message starts with one 32-bit big-endian word: -1 is a flush of the
// text output, N > 0 is N words of NUL-terminated, NUL-padded text, and 0 is
// one DAG in the word stream.  The kernel drives the conversation: every DAG
// message but STOP is a request and gets exactly one DAG back, unless serving
// it unwinds to the recovery point.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "dag.h"
#include "format.h"
#include "lexer.h"
#include "textio.h"

extern int readdesc;    // the pipe the kernel's messages arrive on
extern int writedesc;   // the pipe to the kernel
extern pid_t kernelpid; // the kernel process (always greater than 1)

// A text message holds at most this many words per chunk read (plus one
// terminating zero word in the buffer).
constexpr int kTextChunkWords = 1024;

// Set when the kernel pipe has reached its end, or a write found its reader
// gone: from then on nothing is read from or written to the kernel, and the
// main loop serves only the window.
extern bool kernel_pipe_ended;


// The program's entry: start-up in order, then the main loop; never returns.
[[noreturn]] int xnyra_main(int argc, char** argv);

// The main loop: waits on the kernel pipe and serves X events between waits.
[[noreturn]] void iswitch();
// Reads one kernel message; for a DAG, serves it and sends the reply.
void processdags();
// Reads and handles one kernel message; the DAG of a DAG message, else null.
DAG Mrecvfrom();
// Writes a DAG message and flushes it.
void Msendto(DAG d);
// A text message / a flush message to the kernel, each followed by the
// handling of exactly one kernel message.  Both return 1.
int Msendprint(const char* text);
int Msendflush();

// Interrupt button: SIGINT to the kernel, intr_flag set.
void gen_interrupt();
// Ends the program: SIGTERM to the kernel, up to five one-second waits for it.
[[noreturn]] void Exit(int status);
