/*
 * Turns plot data into a byte stream on a file descriptor and builds it up again at the other end.
 * Items pass through a PipeBuffer, which cuts the stream into blocks led by a 4-byte length; an
 * item may straddle two blocks. The put and get helpers are pairs, and send_init, plot_send and
 * the reply functions call them in the exact order in which the receiving side reads, because the
 * stream carries no field names or tags for most items. Received records take their storage from
 * the caller's Area. A failure sets the buffer's failed mark, after which reads deliver zeros and
 * the receiving loops run out.
 */
#include "plotrec.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Besides a short read, this message covers a block length out of range and a negative length in
// an error reply.
constexpr const char* kReadFailed = "buffer_read: read failed\n";
constexpr const char* kWriteFailed = "write failed";
constexpr const char* kBadRecord = "plot_recv: invalid plot record\n";

// Reports a failure through the buffer's callback, once.  The buffer is
// marked first: the callback usually unwinds, and a buffer that failed is
// never used for traffic again.
void report(PipeBuffer* b, const char* message) {
    if (b->failed) return;
    b->failed = true;
    if (b->error != nullptr) b->error(message);
}

// Reads up to n bytes, retrying partial reads and interruptions; the number
// read (fewer at the end of the stream or on an error).
std::int64_t read_fully(int fd, unsigned char* p, std::int64_t n) {
    std::int64_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, p + got, static_cast<std::size_t>(n - got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    return got;
}

// Takes the next block into the data area.
void fill_block(PipeBuffer* b) {
    unsigned char head[4];
    if (read_fully(b->descriptor, head, 4) != 4) {
        report(b, kReadFailed);
        return;
    }
    // The length arrives with its high byte first, whatever the machine's own order: the bytes 00
    // 00 04 00 give 1024. The shifts are done unsigned, so a high byte of 0x80 or more gives a
    // negative length, which the range test below rejects.
    const auto length = static_cast<std::int32_t>(
        (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) | (std::uint32_t{head[2]} << 8) |
        std::uint32_t{head[3]});
    // The data area holds one block of at most 1024 bytes; anything else is
    // not a block of this stream.
    if (length < 1 || length > kPipeBlock) {
        report(b, kReadFailed);
        return;
    }
    if (read_fully(b->descriptor, b->data, length) != length) {
        report(b, kReadFailed);
        return;
    }
    // Cursor and count change only once the whole block is in. After a failure they still describe
    // a used-up block, so buffer_read comes round to its failed test and fills the rest with
    // zeros.
    b->cursor = b->data;
    b->count = length;
}

// Writes n bytes, repeating partial writes; the last result of write
// (negative on an error).
ssize_t write_fully(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = write(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(n);
}

// Sends the pending bytes as one block and empties the area.
void send_block(PipeBuffer* b) {
    const auto length = static_cast<std::uint32_t>(b->cursor - b->data);
    // The area is emptied before anything is written. If the error callback unwinds out of a
    // failed write, the pending bytes are gone and a later flush or close does not send them
    // again.
    b->cursor = b->data;
    // An empty block is never sent, since fill_block takes a length below 1 for a broken stream.
    // Flushing twice in a row is therefore harmless.
    if (length == 0 || b->failed) return;
    const unsigned char head[4] = {static_cast<unsigned char>(length >> 24),
                                   static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length)};
    ssize_t r = write_fully(b->descriptor, head, 4);
    if (r != 4) {
        // Standard output may be the reply pipe of a driver: diagnostics go
        // to standard error.
        std::fprintf(stderr, "write returns: %d\n", static_cast<int>(r));
        report(b, kWriteFailed);
        return;
    }
    if (write_fully(b->descriptor, b->data, length) != static_cast<ssize_t>(length)) report(b, kWriteFailed);
}

// ---------------------------------------------------------------- items out

void put_bytes(PipeBuffer* b, const void* p, std::int64_t n) { buffer_write(b, p, n); }

// Four bytes, high byte first, matching get_int: 258 leaves as 00 00 01 02 and -2 as FF FF FF FE.
void put_int(PipeBuffer* b, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const unsigned char w[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    put_bytes(b, w, 4);
}

// Keeps only the low 8 bits. The receiver extends the sign, so values from -128 to 127 come back
// unchanged, while 200 would come back as -56.
void put_byte(PipeBuffer* b, std::int32_t v) {
    const auto c = static_cast<unsigned char>(v & 0xff);
    put_bytes(b, &c, 1);
}

void put_double(PipeBuffer* b, double d) {
    const auto u = std::bit_cast<std::uint64_t>(d);
    unsigned char w[8];
    for (int i = 0; i < 8; ++i) w[i] = static_cast<unsigned char>(u >> (56 - 8 * i));
    put_bytes(b, w, 8);
}

// The byte before an optional record: 1 when it follows, 0 when there is none.
bool put_presence(PipeBuffer* b, const void* record) {
    put_byte(b, record != nullptr ? 1 : 0);
    return record != nullptr;
}

// Length as 4 bytes, then the characters without a terminator. A null text and an empty one look
// the same on the pipe; the receiver's null_when_empty argument settles which of the two it gets.
void put_text(PipeBuffer* b, const char* text) {
    const std::size_t n = text != nullptr ? std::strlen(text) : 0;
    put_int(b, static_cast<std::int32_t>(n));
    put_bytes(b, text, static_cast<std::int64_t>(n));
}

// Has no presence byte: a null colour is sent as COLOUR_NONE with count 0. A colour that may be
// missing altogether, as in an object, needs put_presence before it.
void put_colour(PipeBuffer* b, const PlotColour* c) {
    put_byte(b, c != nullptr ? c->kind : COLOUR_NONE);
    // The count is sent as 0 when there are no values, so that the number of doubles that follow
    // agrees with it.
    const std::int32_t n = c != nullptr && c->values != nullptr ? c->count : 0;
    put_int(b, n);
    for (std::int32_t i = 0; i < n; ++i) put_double(b, c->values[i]);
}

// A light's colour.
void put_rgb(PipeBuffer* b, const PlotLight* l) {
    put_double(b, l->red);
    put_double(b, l->green);
    put_double(b, l->blue);
}

// The count-prefixed pre- or post-plot string: its count as 4 bytes, then the
// bytes.
void put_counted(PipeBuffer* b, const unsigned char* bytes) {
    // The first byte of the string is its length, so the data starts at bytes + 1. The length is
    // cut to kPlotBytesCount because get_counted reports a larger count as a bad record.
    std::int32_t n = bytes != nullptr ? bytes[0] : 0;
    if (n > kPlotBytesCount) n = kPlotBytesCount;
    put_int(b, n);
    if (n > 0) put_bytes(b, bytes + 1, n);
}

// Sends no count; the caller has already sent n or the dimensions that give it. A null array still
// sends n absent vertices, one zero byte each, and the receiver reads exactly n items.
void put_vertices(PipeBuffer* b, PlotVertex* const* v, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) send_vertex(b, v != nullptr ? v[i] : nullptr);
}

// The layout depends on o->type alone, and the type is sent earlier by put_object. A change to a
// case here needs the same change in the empty-data switch and in get_object_data, or everything
// after this object is misread.
void put_object_data(PipeBuffer* b, const PlotObject* o) {
    if (o->data.any == nullptr) {
        // An object without data sends empty data of its type, so that the
        // receiver stays in step.
        switch (o->type) {
        case PLOT_GRID: case PLOT_MESH:
            put_int(b, 0);
            put_int(b, 0);
            return;
        case PLOT_POINTS:
            put_int(b, 0);
            return;
        case PLOT_CURVES: case PLOT_POLYGONS:
            put_int(b, 0);
            put_int(b, 0);
            return;
        case PLOT_TEXT:
            put_int(b, 0);
            put_text(b, nullptr);
            // A null vertex is a single zero byte, which recv_vertex turns back into a null
            // anchor.
            send_vertex(b, nullptr);
            return;
        case PLOT_ISOSURFACE:
            put_int(b, 0);
            put_int(b, 0);
            put_int(b, 0);
            return;
        default:
            return;
        }
    }
    switch (o->type) {
    case PLOT_GRID: {
        const PlotGridData* g = o->data.grid;
        put_int(b, g->nx);
        put_int(b, g->ny);
        // Widened before multiplying, as the product of two 32-bit counts may not fit in 32 bits:
        // 70000 by 70000 is 4900000000.
        const std::int64_t n = std::int64_t{g->nx} * g->ny;
        // One flag byte per grid point goes first, then one double per point. A value is sent for
        // undefined points too, so the receiver need not look at the flags to know the length.
        put_bytes(b, g->defined, n);
        for (std::int64_t i = 0; i < n; ++i) put_double(b, g->values[i]);
        return;
    }
    case PLOT_MESH: {
        const PlotMeshData* m = o->data.mesh;
        put_int(b, m->nx);
        put_int(b, m->ny);
        put_vertices(b, m->vertices, std::int64_t{m->nx} * m->ny);
        return;
    }
    case PLOT_POINTS: {
        const PlotPointsData* p = o->data.points;
        put_int(b, p->n);
        put_vertices(b, p->vertices, p->n);
        return;
    }
    case PLOT_CURVES:
    case PLOT_POLYGONS: {
        const PlotCurvesData* c = o->data.curves;
        put_int(b, c->n);
        put_vertices(b, c->vertices, c->n);
        put_int(b, c->k);
        const PlotPiece* piece = c->pieces;
        // Exactly k pieces leave, since k has been announced. If the list is shorter, the missing
        // pieces go out with count 0: k = 3 with two pieces in the list sends a third, empty one.
        for (std::int32_t i = 0; i < c->k; ++i) {
            const std::int32_t count = piece != nullptr ? piece->count : 0;
            put_int(b, count);
            for (std::int32_t j = 0; j < count; ++j) put_int(b, piece->indices[j]);
            if (piece != nullptr) piece = piece->next;
        }
        return;
    }
    case PLOT_TEXT: {
        const PlotTextData* t = o->data.text;
        put_int(b, t->align);
        put_text(b, t->text);
        send_vertex(b, t->anchor);
        return;
    }
    case PLOT_ISOSURFACE: {
        const PlotIsoData* s = o->data.iso;
        put_int(b, s->nx);
        put_int(b, s->ny);
        put_int(b, s->nz);
        const std::int64_t n = std::int64_t{s->nx} * s->ny * s->nz;
        put_vertices(b, s->vertices, n);
        for (std::int64_t i = 0; i < n; ++i) put_double(b, s->values[i]);
        return;
    }
    default:
        return;
    }
}

void put_object(PipeBuffer* b, const PlotObject* o) {
    put_byte(b, o->type);
    for (double d : o->box) put_double(b, d);
    put_byte(b, o->style);
    put_byte(b, o->gridstyle);
    put_byte(b, o->symbol);
    put_int(b, o->thickness);
    put_int(b, o->linestyle);
    put_int(b, o->font);
    put_byte(b, o->contour_given);
    // The plane is on the pipe only when the flag byte before it is non-zero; get_object tests the
    // same flag and otherwise sets 0.0.
    if (o->contour_given != 0) put_double(b, o->contour_plane);
    if (put_presence(b, o->colour)) put_colour(b, o->colour);
    put_text(b, o->name);
    // The data comes last, after the type and the common fields, because the receiver chooses its
    // reader by the type it has already stored.
    put_object_data(b, o);
}

// ----------------------------------------------------------------- items in

void get_bytes(PipeBuffer* b, void* p, std::int64_t n) { buffer_read(b, p, n); }

// Inverse of put_int. On a buffer opened for reading the four bytes are filled even after a
// failure, then with zeros, so the result is 0 and not an undefined value.
std::int32_t get_int(PipeBuffer* b) {
    unsigned char w[4];
    get_bytes(b, w, 4);
    return static_cast<std::int32_t>((std::uint32_t{w[0]} << 24) | (std::uint32_t{w[1]} << 16) |
                                     (std::uint32_t{w[2]} << 8) | std::uint32_t{w[3]});
}

// A byte item, sign-extended.
std::int32_t get_byte(PipeBuffer* b) {
    unsigned char c = 0;
    get_bytes(b, &c, 1);
    // The cast restores negative codes: the byte FF gives -1. Code that compares the result with a
    // character above 127 must first cast it back to unsigned.
    return static_cast<signed char>(c);
}

// Inverse of put_double: each step moves the bytes read so far up by 8 bits, so the first byte
// ends in the top position. A failed buffer gives 0.0.
double get_double(PipeBuffer* b) {
    unsigned char w[8];
    get_bytes(b, w, 8);
    std::uint64_t u = 0;
    for (unsigned char c : w) u = (u << 8) | c;
    return std::bit_cast<double>(u);
}

// A count of 0 .. limit; anything else is reported and read as 0.
std::int32_t get_count(PipeBuffer* b, std::int64_t limit) {
    // Counts are checked before they size an allocation or a loop. On a failed buffer get_int
    // gives 0, which passes the test, so dependent items are simply read as empty.
    const std::int32_t n = get_int(b);
    if (n < 0 || n > limit) {
        report(b, kBadRecord);
        return 0;
    }
    return n;
}

// Puts item at the end of the list first .. last.
template <class T>
void append(T*& first, T*& last, T* item) {
    // A null last means an empty list, so first is set as well. The item's own next is left alone
    // and must already be null, or the list would run on past its end.
    if (last == nullptr)
        first = item;
    else
        last->next = item;
    last = item;
}

// The product of counts, within the element bound; 0 after a report.
std::int64_t checked_product(PipeBuffer* b, std::int64_t a, std::int64_t c) {
    const std::int64_t n = a * c;  // each factor is at most 2^24: no overflow
    if (n > kPlotMaxElements) {
        report(b, kBadRecord);
        return 0;
    }
    return n;
}

// A text item; null for length 0 when `null_when_empty`.
char* get_text(PipeBuffer* b, Area* area, bool null_when_empty) {
    const std::int32_t n = get_count(b, kPlotMaxText);
    if (n == 0 && null_when_empty) return nullptr;
    // With no source text this only reserves n + 1 bytes and sets the terminator; the characters
    // are then read straight into place. For n = 0 the result is an empty string, not null.
    char* text = plot_text(area, nullptr, n);
    get_bytes(b, text, n);
    return text;
}

// Rebuilds the form that put_counted took apart: for n = 5, bytes[0] is 5 and the data fills
// bytes[1] to bytes[5]. A count of 0 gives null, so an empty string and a missing one cannot be
// told apart afterwards.
unsigned char* get_counted(PipeBuffer* b, Area* area) {
    const std::int32_t n = get_count(b, kPlotBytesCount);
    if (n == 0) return nullptr;
    auto* bytes = reinterpret_cast<unsigned char*>(plot_text(area, nullptr, n + 1));
    bytes[0] = static_cast<unsigned char>(n);
    get_bytes(b, bytes + 1, n);
    return bytes;
}

// Null for n = 0, otherwise n doubles in the area. After a failure the loop stops early, leaving
// the remaining elements unread; plot_recv then discards the record by returning null.
double* get_doubles(PipeBuffer* b, Area* area, std::int64_t n) {
    if (n == 0) return nullptr;
    double* v = plot_array<double>(area, n);
    for (std::int64_t i = 0; i < n && !b->failed; ++i) v[i] = get_double(b);
    return v;
}

// Gives a record in each case, even for a colour that was null at the sender; that one arrives
// with kind COLOUR_NONE, count 0 and null values.
PlotColour* get_colour(PipeBuffer* b, Area* area) {
    auto* c = plot_new<PlotColour>(area);
    c->kind = get_byte(b);
    // The bound is three times the element limit, which leaves room for three values per element.
    c->count = get_count(b, 3 * kPlotMaxElements);
    c->values = get_doubles(b, area, c->count);
    return c;
}

void get_rgb(PipeBuffer* b, PlotLight* l) {
    l->red = get_double(b);
    l->green = get_double(b);
    l->blue = get_double(b);
}

// Entries may be null, as an absent vertex is valid on the pipe. Users of the array must test each
// one.
PlotVertex** get_vertices(PipeBuffer* b, Area* area, std::int64_t n) {
    if (n == 0) return nullptr;
    auto** v = plot_array<PlotVertex*>(area, n);
    for (std::int64_t i = 0; i < n && !b->failed; ++i) v[i] = recv_vertex(b, area);
    return v;
}

// Mirror of put_object_data. Dimensions are read and checked first, and the array sizes are
// derived from them, never sent separately.
void get_object_data(PipeBuffer* b, Area* area, PlotObject* o) {
    switch (o->type) {
    case PLOT_GRID: {
        auto* g = plot_new<PlotGridData>(area);
        g->nx = get_count(b, kPlotMaxElements);
        g->ny = get_count(b, kPlotMaxElements);
        const std::int64_t n = checked_product(b, g->nx, g->ny);
        // With either dimension 0 the flags stay unallocated and get_doubles gives null, which
        // matches a sender that wrote two zero counts and nothing more.
        if (n > 0) {
            g->defined = plot_array<unsigned char>(area, n);
            get_bytes(b, g->defined, n);
        }
        g->values = get_doubles(b, area, n);
        o->data.grid = g;
        return;
    }
    case PLOT_MESH: {
        auto* m = plot_new<PlotMeshData>(area);
        m->nx = get_count(b, kPlotMaxElements);
        m->ny = get_count(b, kPlotMaxElements);
        const std::int64_t n = checked_product(b, m->nx, m->ny);
        m->vertices = get_vertices(b, area, n);
        o->data.mesh = m;
        return;
    }
    case PLOT_POINTS: {
        auto* p = plot_new<PlotPointsData>(area);
        p->n = get_count(b, kPlotMaxElements);
        p->vertices = get_vertices(b, area, p->n);
        o->data.points = p;
        return;
    }
    case PLOT_CURVES:
    case PLOT_POLYGONS: {
        auto* c = plot_new<PlotCurvesData>(area);
        c->n = get_count(b, kPlotMaxElements);
        c->vertices = get_vertices(b, area, c->n);
        c->k = get_count(b, kPlotMaxElements);
        PlotPiece* last = nullptr;
        for (std::int32_t i = 0; i < c->k && !b->failed; ++i) {
            auto* piece = plot_new<PlotPiece>(area);
            piece->count = get_count(b, kPlotMaxElements);
            if (piece->count > 0) piece->indices = plot_array<std::int32_t>(area, piece->count);
            for (std::int32_t j = 0; j < piece->count && !b->failed; ++j) {
                // Every index names one of the object's vertices.
                std::int32_t index = get_int(b);
                // The vertex count c->n is already known here because the vertices precede the
                // pieces. With 4 vertices the indices 0 to 3 pass and 4 is reported; code using
                // the pieces can then index the vertices without testing again.
                if (index < 0 || index >= c->n) {
                    report(b, kBadRecord);
                    index = 0;
                }
                piece->indices[j] = index;
            }
            append(c->pieces, last, piece);
        }
        o->data.curves = c;
        return;
    }
    case PLOT_TEXT: {
        auto* t = plot_new<PlotTextData>(area);
        t->align = get_int(b);
        t->text = get_text(b, area, false);
        t->anchor = recv_vertex(b, area);
        o->data.text = t;
        return;
    }
    case PLOT_ISOSURFACE: {
        auto* s = plot_new<PlotIsoData>(area);
        s->nx = get_count(b, kPlotMaxElements);
        s->ny = get_count(b, kPlotMaxElements);
        s->nz = get_count(b, kPlotMaxElements);
        std::int64_t n = checked_product(b, s->nx, s->ny);
        // The product is taken in two steps so that both factors of each step are within the
        // element bound. Multiplying all three counts at once could leave the 64-bit range before
        // the test is made.
        n = n == 0 ? 0 : checked_product(b, n, s->nz);
        s->vertices = get_vertices(b, area, n);
        s->values = get_doubles(b, area, n);
        o->data.iso = s;
        return;
    }
    default:
        return;
    }
}

// Reads the fields in the order of put_object. The type is stored as it came; one that
// get_object_data does not know has no data on the pipe, just as the sender writes none for it.
PlotObject* get_object(PipeBuffer* b, Area* area) {
    auto* o = plot_new<PlotObject>(area);
    o->type = get_byte(b);
    for (double& d : o->box) d = get_double(b);
    o->style = get_byte(b);
    o->gridstyle = get_byte(b);
    o->symbol = get_byte(b);
    o->thickness = get_int(b);
    o->linestyle = get_int(b);
    o->font = get_int(b);
    o->contour_given = get_byte(b);
    o->contour_plane = o->contour_given != 0 ? get_double(b) : 0.0;
    if (get_byte(b) != 0) o->colour = get_colour(b, area);
    o->name = get_text(b, area, false);
    get_object_data(b, area, o);
    return o;
}

}  // namespace

// ------------------------------------------------------------------ buffer

PipeBuffer* buffer_open(int d, char mode, Area* area, PipeErrorFn callback) {
    // The buffer itself lives in the area, so the area must not be rolled back while the buffer is
    // in use. The descriptor stays the caller's. With cursor at the start and count 0, a reader
    // holds nothing and its first read fetches a block.
    auto* b = plot_new<PipeBuffer>(area);
    b->descriptor = d;
    b->mode = mode;
    b->cursor = b->data;
    b->count = 0;
    b->error = callback;
    return b;
}

// Gives -1 for a buffer not opened with 'w' and 0 otherwise, including after a failed write, which
// shows in b->failed. Bytes may stay in the area until it fills or buffer_flush is called.
int buffer_write(PipeBuffer* b, const void* bytes, std::int64_t n) {
    if (b->mode != 'w') return -1;
    const auto* p = static_cast<const unsigned char*>(bytes);
    unsigned char* const end = b->data + kPipeBlock;
    while (n > 0 && !b->failed) {
        if (b->cursor == end) send_block(b);
        std::int64_t take = end - b->cursor;
        if (take > n) take = n;
        buffer_copy(b->cursor, p, take);
        b->cursor += take;
        p += take;
        n -= take;
        // A full area is sent at once instead of waiting for the next item. Starting from an empty
        // area, 2500 bytes leave as two blocks of 1024, with 452 bytes pending.
        if (b->cursor == end) send_block(b);
    }
    return 0;
}

// Must be called before waiting for an answer from the other side, which otherwise waits for bytes
// still held here. Has no effect on a reading buffer.
void buffer_flush(PipeBuffer* b) {
    if (b->mode != 'w') return;
    send_block(b);
}

// Blocks until n bytes are there or the buffer has failed. Gives -1, leaving the destination
// untouched, when the buffer was not opened with 'r'.
int buffer_read(PipeBuffer* b, void* destination, std::int64_t n) {
    if (b->mode != 'r') return -1;
    auto* p = static_cast<unsigned char*>(destination);
    while (n > 0) {
        if (b->failed) {
            // The rest of the destination is zeroed so that callers see defined values. Zero also
            // reads as "absent" or "end of list" in this format, which ends the receiving loops.
            std::memset(p, 0, static_cast<std::size_t>(n));
            return 0;
        }
        // What is left of the current block. An item may continue in the next one: with 4 bytes
        // held, a double takes those 4, fetches a block and takes 4 more from it.
        std::int64_t held = (b->data + b->count) - b->cursor;
        if (held == 0) {
            fill_block(b);
            continue;
        }
        if (held > n) held = n;
        buffer_copy(p, b->cursor, held);
        b->cursor += held;
        p += held;
        n -= held;
    }
    return 0;
}

// Sends what is pending but does not close the descriptor or release the buffer's storage.
void buffer_close(PipeBuffer* b) {
    if (b->mode == 'w') buffer_flush(b);
}

void buffer_copy(void* destination, const void* source, std::int64_t n) {
    if (n > 0) std::memcpy(destination, source, static_cast<std::size_t>(n));
}

// ----------------------------------------------------------------- storage

void* plot_alloc_bytes(Area* area, std::int64_t bytes, std::size_t align) {
    if (bytes <= 0) bytes = 1;
    // Rounds up to whole 4-byte words and adds one spare word for alignments above 4. For 10 bytes
    // aligned to 8 that is 3 + 1 words; if the block starts 4 bytes off, the spare is skipped at
    // the front. One spare word is enough for an alignment of 8, not for a larger one.
    const auto words = static_cast<std::size_t>((bytes + 3) / 4) + (align > 4 ? 1 : 0);
    Word* w = WordAlloc(area, words);
    if (align > 4 && reinterpret_cast<std::uintptr_t>(w) % align != 0) w += 1;
    return w;
}

// Copies n bytes when text is given, otherwise leaves them for the caller to fill. A length of 3
// takes one word, a length of 4 takes two, because the terminator no longer fits in the first.
char* plot_text(Area* area, const char* text, std::int64_t n) {
    // (n / 4) + 1 words: room for the terminator.
    auto* p = reinterpret_cast<char*>(WordAlloc(area, static_cast<std::size_t>(n / 4 + 1)));
    if (text != nullptr) std::memcpy(p, text, static_cast<std::size_t>(n));
    p[n] = '\0';
    return p;
}

PlotFrame* plot_append_frame(PlotData* plot, Area* area) {
    auto* frame = plot_new<PlotFrame>(area);
    // Must come before append, which moves last_frame on to the new frame. The first frame gets a
    // null prev. The plot's frame_count is not changed here.
    frame->prev = plot->last_frame;
    append(plot->first_frame, plot->last_frame, frame);
    return frame;
}

// Adds to the newest frame, so plot_append_frame must have been called at least once before.
void plot_append_object(PlotData* plot, PlotObject* o) {
    PlotFrame* frame = plot->last_frame;
    append(frame->first, frame->last, o);
}

// ------------------------------------------------------------- init record

void send_init(PipeBuffer* b, const char* device, const unsigned char* preplot,
               const unsigned char* postplot, const char* options, int dimension, const char* output,
               int height, int width) {
    // This order is the format: recv_init reads the same eight items in turn. Nothing is flushed
    // here, so the end of the record may still be pending when the function returns.
    put_text(b, device);
    put_counted(b, preplot);
    put_counted(b, postplot);
    put_text(b, options);
    put_int(b, dimension);
    put_text(b, output);
    put_int(b, height);
    put_int(b, width);
}

void recv_init(PipeBuffer* b, Area* area, char** device, unsigned char** preplot,
               unsigned char** postplot, char** options, int* dimension, char** output, int* height,
               int* width) {
    *device = get_text(b, area, true);
    *preplot = get_counted(b, area);
    *postplot = get_counted(b, area);
    *options = get_text(b, area, true);
    *dimension = get_int(b);
    *output = get_text(b, area, true);
    *height = get_int(b);
    *width = get_int(b);
}

// Fills a PlotInit through the version with separate pointers, which keeps the reading order in
// one place.
void recv_init(PipeBuffer* b, Area* area, PlotInit* init) {
    recv_init(b, area, &init->device, &init->preplot, &init->postplot, &init->options, &init->dimension,
              &init->output, &init->height, &init->width);
}

// ------------------------------------------------------------- plot record

void send_vertex(PipeBuffer* b, const PlotVertex* v) {
    if (!put_presence(b, v)) return;
    put_double(b, v->x);
    put_double(b, v->y);
    put_double(b, v->z);
}

// Null when the sender had no vertex. A failed buffer also reads a zero presence byte and so gives
// null.
PlotVertex* recv_vertex(PipeBuffer* b, Area* area) {
    if (get_byte(b) == 0) return nullptr;
    auto* v = plot_new<PlotVertex>(area);
    v->x = get_double(b);
    v->y = get_double(b);
    v->z = get_double(b);
    return v;
}

void send_ticks(PipeBuffer* b, const TickSpec* t) {
    if (!put_presence(b, t)) return;
    put_byte(b, t->kind);
    put_int(b, t->count);
    // For other kinds the count is still sent, but no values follow it. recv_ticks makes the same
    // test and returns early at the same point.
    if (t->kind != TICKS_POSITIONS && t->kind != TICKS_LABELLED) return;
    for (std::int32_t i = 0; i < t->count; ++i) put_double(b, t->values[i]);
    // The labels follow after the whole run of positions, not in pairs with them. Each of the
    // count entries is sent, a null label as an empty text.
    if (t->kind == TICKS_LABELLED)
        for (std::int32_t i = 0; i < t->count; ++i) put_text(b, t->labels[i]);
}

TickSpec* recv_ticks(PipeBuffer* b, Area* area) {
    if (get_byte(b) == 0) return nullptr;
    auto* t = plot_new<TickSpec>(area);
    t->kind = get_byte(b);
    t->count = get_count(b, kPlotMaxElements);
    if (t->kind != TICKS_POSITIONS && t->kind != TICKS_LABELLED) return t;
    t->values = get_doubles(b, area, t->count);
    if (t->kind == TICKS_LABELLED && t->count > 0) {
        t->labels = plot_array<char*>(area, t->count);
        for (std::int32_t i = 0; i < t->count && !b->failed; ++i) t->labels[i] = get_text(b, area, false);
    }
    return t;
}

// Sends the whole plot in the order in which plot_recv reads it, without a final flush; the caller
// has to call buffer_flush to get the last partial block out.
void plot_send(PipeBuffer* b, const PlotData* plot) {
    static const PlotOrientation default_orientation;
    static const PlotAxes default_axes;
    // Orientation and axes have no presence byte. A plot without them sends default values, and
    // the receiver has both records in any case.
    const PlotOrientation* o = plot->orientation != nullptr ? plot->orientation : &default_orientation;
    const PlotAxes* axes = plot->axes != nullptr ? plot->axes : &default_axes;

    for (double d : plot->box) put_double(b, d);
    if (put_presence(b, plot->view))
        for (int i = 0; i < 6; ++i) put_double(b, plot->view[i]);
    put_byte(b, plot->style);
    put_text(b, plot->title);
    put_double(b, o->angle1);
    put_double(b, o->angle2);
    put_double(b, o->projection);
    put_byte(b, o->perspective);
    put_byte(b, o->scaling);
    put_byte(b, axes->style);
    put_text(b, axes->xlabel);
    send_ticks(b, axes->xticks);
    put_text(b, axes->ylabel);
    send_ticks(b, axes->yticks);
    put_text(b, axes->zlabel);
    send_ticks(b, axes->zticks);
    put_colour(b, plot->colour);
    send_ticks(b, plot->contours);
    if (put_presence(b, plot->ambient)) put_rgb(b, plot->ambient);
    // The number of lights is not announced: a 1 stands before each light and a 0 ends the list.
    // Two lights go out as 1, light, 1, light, 0.
    for (const PlotLight* l = plot->lights; l != nullptr; l = l->next) {
        put_byte(b, 1);
        put_double(b, l->angle1);
        put_double(b, l->angle2);
        put_rgb(b, l);
    }
    put_byte(b, 0);
    put_byte(b, plot->lightmodel);
    put_double(b, plot->contour_plane);
    put_byte(b, plot->gridstyle);
    put_byte(b, plot->symbol);
    put_int(b, plot->thickness);
    put_int(b, plot->linestyle);
    put_int(b, plot->default_font);
    put_int(b, plot->title_font);
    put_int(b, plot->label_font);
    put_int(b, plot->tick_font);
    put_int(b, plot->font_count);
    for (std::int32_t i = 0; i < plot->font_count; ++i) {
        // The entries of fonts below font_count must not be null, as there is no presence byte for
        // a font.
        const PlotFont* f = plot->fonts[i];
        put_text(b, f->family);
        put_text(b, f->style);
        put_int(b, f->size);
    }
    // Exactly the announced number of frames leaves, whatever the list holds.
    put_int(b, plot->frame_count);
    const PlotFrame* frame = plot->first_frame;
    for (std::int32_t i = 0; i < plot->frame_count; ++i) {
        if (frame != nullptr) {
            for (const PlotObject* obj = frame->first; obj != nullptr; obj = obj->next) {
                put_byte(b, 1);
                put_object(b, obj);
            }
            frame = frame->next;
        }
        // Ends the frame's object list. Once the frame list has run out, this byte alone stands
        // for an empty frame, so the receiver still finds the announced number.
        put_byte(b, 0);
    }
}

// Gives null when the buffer failed on the way and the callback returned; what was built by then
// stays in the area until that is rolled back.
PlotData* plot_recv(PipeBuffer* b, Area* area) {
    auto* plot = plot_new<PlotData>(area);
    plot->area = area;
    plot->orientation = plot_new<PlotOrientation>(area);
    plot->axes = plot_new<PlotAxes>(area);

    for (double& d : plot->box) d = get_double(b);
    if (get_byte(b) != 0) {
        plot->view = plot_array<double>(area, 6);
        for (int i = 0; i < 6; ++i) plot->view[i] = get_double(b);
    }
    plot->style = get_byte(b);
    plot->title = get_text(b, area, true);
    PlotOrientation* o = plot->orientation;
    o->angle1 = get_double(b);
    o->angle2 = get_double(b);
    o->projection = get_double(b);
    o->perspective = get_byte(b);
    o->scaling = get_byte(b);
    PlotAxes* axes = plot->axes;
    axes->style = get_byte(b);
    axes->xlabel = get_text(b, area, true);
    axes->xticks = recv_ticks(b, area);
    axes->ylabel = get_text(b, area, true);
    axes->yticks = recv_ticks(b, area);
    axes->zlabel = get_text(b, area, true);
    axes->zticks = recv_ticks(b, area);
    plot->colour = get_colour(b, area);
    plot->contours = recv_ticks(b, area);
    if (get_byte(b) != 0) {
        plot->ambient = plot_new<PlotLight>(area);
        get_rgb(b, plot->ambient);
    }
    // Each light goes to the head of the list: the list runs in the reverse
    // of the sending order.
    while (!b->failed && get_byte(b) != 0) {
        auto* l = plot_new<PlotLight>(area);
        l->angle1 = get_double(b);
        l->angle2 = get_double(b);
        get_rgb(b, l);
        l->next = plot->lights;
        plot->lights = l;
    }
    plot->lightmodel = get_byte(b);
    plot->contour_plane = get_double(b);
    plot->gridstyle = get_byte(b);
    plot->symbol = get_byte(b);
    plot->thickness = get_int(b);
    plot->linestyle = get_int(b);
    plot->default_font = get_int(b);
    plot->title_font = get_int(b);
    plot->label_font = get_int(b);
    plot->tick_font = get_int(b);
    plot->font_count = get_count(b, kPlotMaxElements);
    // Stays unallocated when there are no fonts, so the array may be used only for indexes below
    // font_count.
    if (plot->font_count > 0) plot->fonts = plot_array<PlotFont*>(area, plot->font_count);
    for (std::int32_t i = 0; i < plot->font_count && !b->failed; ++i) {
        auto* f = plot_new<PlotFont>(area);
        f->family = get_text(b, area, false);
        f->style = get_text(b, area, false);
        f->size = get_int(b);
        plot->fonts[i] = f;
    }
    plot->frame_count = get_count(b, kPlotMaxElements);
    for (std::int32_t i = 0; i < plot->frame_count && !b->failed; ++i) {
        // The frame is appended before its objects are read because plot_append_object puts them
        // into the last frame. A complete record thus holds exactly frame_count frames.
        plot_append_frame(plot, area);
        while (!b->failed && get_byte(b) != 0) plot_append_object(plot, get_object(b, area));
    }
    return b->failed ? nullptr : plot;
}

// ------------------------------------------------------------------- reply

void plot_reply_done(PipeBuffer* b) {
    // A single blank means success. The flush is needed, since one byte would otherwise wait in
    // the area while the other side blocks on it.
    put_byte(b, ' ');
    buffer_flush(b);
}

void plot_reply_error(PipeBuffer* b, const char* message) {
    // The letter E tells the other side that a message follows, as a length and its characters.
    put_byte(b, 'E');
    put_text(b, message);
    buffer_flush(b);
}

// True for an error reply, with its message cut to fit in text. False stands for any other first
// byte, and also for a buffer that failed before one came; b->failed separates the two.
bool plot_recv_reply(PipeBuffer* b, char* text, int size) {
    if (size > 0) text[0] = '\0';
    const unsigned char first = static_cast<unsigned char>(get_byte(b));
    if (b->failed || first != 'E') return false;
    const std::int32_t n = get_int(b);
    if (n < 0) {
        report(b, kReadFailed);
        return true;
    }
    // What does not fit is read and dropped, so that the pipe is left empty.
    const std::int32_t keep = size > 0 && n > size - 1 ? size - 1 : (size > 0 ? n : 0);
    get_bytes(b, text, keep);
    if (size > 0) text[keep] = '\0';
    unsigned char rest[256];
    for (std::int64_t left = n - keep; left > 0 && !b->failed;) {
        const std::int64_t step = left < static_cast<std::int64_t>(sizeof rest) ? left : sizeof rest;
        get_bytes(b, rest, step);
        left -= step;
    }
    return true;
}
