// The operation table of the region types: one row per operation, one column
// per type (input, comment, output, picture, separator).
#include "region.h"

#define N(op) null_handler<op>
#define ROW(op, inp, com, out, pic, sep)                                                 \
    region_handler<op>(inp), region_handler<op>(com), region_handler<op>(out),         \
        region_handler<op>(pic), region_handler<op>(sep)

AnyRegionHandler RegionSelJumps[kRegionOps * kRegionTypes] = {
    ROW(OP_REFRESH, N(OP_REFRESH), N(OP_REFRESH), N(OP_REFRESH), N(OP_REFRESH), N(OP_REFRESH)),
    ROW(OP_RESIZE, N(OP_RESIZE), N(OP_RESIZE), N(OP_RESIZE), N(OP_RESIZE), N(OP_RESIZE)),
    ROW(OP_KEY, N(OP_KEY), N(OP_KEY), N(OP_KEY), N(OP_KEY), N(OP_KEY)),
    ROW(OP_STARTSEL, N(OP_STARTSEL), N(OP_STARTSEL), N(OP_STARTSEL), N(OP_STARTSEL), N(OP_STARTSEL)),
    ROW(OP_DRAGSEL, N(OP_DRAGSEL), N(OP_DRAGSEL), N(OP_DRAGSEL), N(OP_DRAGSEL), N(OP_DRAGSEL)),
    ROW(OP_EXTSEL, N(OP_EXTSEL), N(OP_EXTSEL), N(OP_EXTSEL), N(OP_EXTSEL), N(OP_EXTSEL)),
    ROW(OP_FULLSEL, N(OP_FULLSEL), N(OP_FULLSEL), N(OP_FULLSEL), N(OP_FULLSEL), N(OP_FULLSEL)),
    ROW(OP_KILLSEL, N(OP_KILLSEL), N(OP_KILLSEL), N(OP_KILLSEL), N(OP_KILLSEL), N(OP_KILLSEL)),
    ROW(OP_DNLINE, N(OP_DNLINE), N(OP_DNLINE), N(OP_DNLINE), N(OP_DNLINE), N(OP_DNLINE)),
    ROW(OP_UPLINE, N(OP_UPLINE), N(OP_UPLINE), N(OP_UPLINE), N(OP_UPLINE), N(OP_UPLINE)),
    ROW(OP_DESTROY, N(OP_DESTROY), N(OP_DESTROY), N(OP_DESTROY), N(OP_DESTROY), N(OP_DESTROY)),
    ROW(OP_TRANSF, N(OP_TRANSF), N(OP_TRANSF), N(OP_TRANSF), N(OP_TRANSF), N(OP_TRANSF)),
    ROW(OP_GETSEL, N(OP_GETSEL), N(OP_GETSEL), N(OP_GETSEL), N(OP_GETSEL), N(OP_GETSEL)),
    ROW(OP_EXPORT, N(OP_EXPORT), N(OP_EXPORT), N(OP_EXPORT), N(OP_EXPORT), N(OP_EXPORT)),
    ROW(OP_PS, N(OP_PS), N(OP_PS), N(OP_PS), N(OP_PS), N(OP_PS)),
    ROW(OP_DUP, N(OP_DUP), N(OP_DUP), N(OP_DUP), N(OP_DUP), N(OP_DUP)),
    ROW(OP_PASTE, N(OP_PASTE), N(OP_PASTE), N(OP_PASTE), N(OP_PASTE), N(OP_PASTE)),
    ROW(OP_EXISTSEL, N(OP_EXISTSEL), N(OP_EXISTSEL), N(OP_EXISTSEL), N(OP_EXISTSEL), N(OP_EXISTSEL)),
    ROW(OP_SPLIT, N(OP_SPLIT), N(OP_SPLIT), N(OP_SPLIT), N(OP_SPLIT), N(OP_SPLIT)),
    ROW(OP_SAVE, N(OP_SAVE), N(OP_SAVE), N(OP_SAVE), N(OP_SAVE), N(OP_SAVE)),
    ROW(OP_LATEX, N(OP_LATEX), N(OP_LATEX), N(OP_LATEX), N(OP_LATEX), N(OP_LATEX)),
};
