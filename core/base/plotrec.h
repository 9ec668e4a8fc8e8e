// Plot records and the plot pipe: what travels between the worksheet program
// and a plot driver.
//
// The worksheet writes two records into the driver's standard input, the init
// record and the plot record, and the driver answers one reply on its standard
// output.  Both directions go through a PipeBuffer, which cuts the byte stream
// into blocks: a 4-byte big-endian length L (1 <= L <= 1024) and L bytes.
// Blocks carry no record boundaries.
//
// Every number in the stream is big-endian: ints are 32-bit two's complement,
// doubles 64-bit IEEE 754, a "byte" item one 8-bit value (a code or a flag)
// that the receiver sign-extends into an int field.  A text item (S below) is
// a 4-byte length n and n bytes without terminator; a null text travels as
// n = 0.  The stream order of each record is written beside its struct; it
// differs from the order of the fields in memory.
//
// The records live in one Area (one per plot on either side) and are never
// freed one by one: freeing the area frees the plot.  This library uses only
// the areas of the base layer, so that the driver programs link it without
// the rest of the worksheet's engine.
//
// Errors.  Every failure calls the buffer's error callback with a message; the
// callback is not expected to return (userror unwinds the request or the
// plot).  When it does return, the buffer is marked failed: reads deliver
// zeros without touching the descriptor, writes are dropped, and the record
// readers stop at the next item, so a reader never loops on a dead pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "area.h"

// ------------------------------------------------------------------ limits

constexpr int kPipeBlock = 1024;       // data area of a PipeBuffer
constexpr int kPlotBytesCount = 80;    // pre- and post-plot strings: 0..80 bytes
// Upper bound of every element count read from the stream (vertices, grid
// and isosurface points, pieces, indices of a piece, tick positions, frames,
// fonts, colour values / 3): 16,777,216.  Products (nx * ny, nx * ny * nz)
// are bounded alike, so no count can overflow or claim unbounded memory.
constexpr std::int64_t kPlotMaxElements = std::int64_t{1} << 24;
// Longest text item accepted from the stream (1 MiB).
constexpr std::int64_t kPlotMaxText = std::int64_t{1} << 20;
// Longest reply message the worksheet keeps (with its terminator: 512 bytes).
constexpr int kPlotReplyText = 511;

// --------------------------------------------------------------- the buffer

using PipeErrorFn = void (*)(const char* message);

struct PipeBuffer {
    int descriptor = -1;
    char mode = 'r';               // 'r' reading, 'w' writing
    unsigned char* cursor = nullptr;  // next byte out (reading) / first free (writing)
    std::int32_t count = 0;        // bytes of the block held (reading)
    PipeErrorFn error = nullptr;
    bool failed = false;           // the callback was called and returned
    unsigned char data[kPipeBlock] = {};
};

// A new buffer from the area on descriptor d, mode 'r' or 'w'.
PipeBuffer* buffer_open(int d, char mode, Area* area, PipeErrorFn callback);
// Appends n bytes; a full data area leaves as one block of 1024 bytes at once.
// -1 when the buffer is not writing, else 0.
int buffer_write(PipeBuffer* b, const void* bytes, std::int64_t n);
// Sends what is pending as one block; nothing when nothing is pending.
void buffer_flush(PipeBuffer* b);
// Hands out n bytes, reading further blocks as needed.  -1 when the buffer is
// not reading, else 0 (also after a failure reported through the callback:
// the bytes not read are then zeros).
int buffer_read(PipeBuffer* b, void* destination, std::int64_t n);
// Flushes a writing buffer; the record stays in its area.
void buffer_close(PipeBuffer* b);
void buffer_copy(void* destination, const void* source, std::int64_t n);

// ------------------------------------------------------------- the records
//
// Texts are zero-terminated and allocated from the plot's area; a received
// text of length 0 is null except where noted.

// Object types.
enum : std::int32_t {
    PLOT_GRID = 0, PLOT_MESH = 1, PLOT_POINTS = 2, PLOT_CURVES = 3, PLOT_TEXT = 4,
    PLOT_POLYGONS = 6, PLOT_ISOSURFACE = 7,
};

// Text alignment bits; 0 is centred.
enum : std::int32_t { ALIGNLEFT = 1, ALIGNRIGHT = 2, ALIGNBELOW = 4, ALIGNABOVE = 8 };

// Colour kinds.
enum : std::int32_t {
    COLOUR_XYZSHADING = 1, COLOUR_XYSHADING = 2, COLOUR_ZSHADING = 3, COLOUR_ZHUE = 4,
    COLOUR_ZGREYSCALE = 5, COLOUR_RGB = 6, COLOUR_HUE = 7, COLOUR_NONE = 8,
};

// Tick specification kinds.
enum : std::int32_t { TICKS_COUNT = 0, TICKS_POSITIONS = 1, TICKS_LABELLED = 2 };

// A vertex; 2-D vertices have z = 0.0.
// Stream (vertex item): byte 1 then x, y, z (3 doubles), or byte 0 for an
// undefined vertex (a null pointer).
struct PlotVertex {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Stream (colour item): kind (byte), count c (4), c doubles.
// Kinds 1-5 and 8 carry no values; RGB three per colour, HUE one.  A count of
// more than one colour gives one colour per element of the object.
struct PlotColour {
    std::int32_t kind = COLOUR_NONE;
    std::int32_t count = 0;
    double* values = nullptr;  // count doubles in 0..1
};

// Axis ticks and contour levels.
// Stream (tick item): byte 0 for DEFAULT (a null TickSpec), or byte 1, kind
// (byte), count c (4), then for kind 1 c doubles, for kind 2 c doubles and c
// texts (S); kind 0 carries nothing more.
struct TickSpec {
    std::int32_t kind = TICKS_COUNT;
    std::int32_t count = 0;
    double* values = nullptr;  // kinds 1 and 2
    char** labels = nullptr;   // kind 2
};

// Stream (font entry): family (S), style (S), size (4).
// Received family and style are never null (empty texts when empty).
struct PlotFont {
    char* family = nullptr;  // "times", "courier", "helvetica", "symbol"
    char* style = nullptr;   // lower case, may be empty
    std::int32_t size = 12;
};

// Stream: angle 1, angle 2, projection (3 doubles), then perspective (byte),
// scaling (byte).
struct PlotOrientation {
    double angle1 = 45.0, angle2 = 45.0;  // degrees
    double projection = 1.0;
    std::int32_t scaling = 0;      // 1 CONSTRAINED, 0 UNCONSTRAINED
    std::int32_t perspective = 0;  // 1 when |projection - 1| >= 0.001
};

// Stream: axes style (byte), then x label (S), x ticks (tick item), y label,
// y ticks, z label, z ticks.
struct PlotAxes {
    std::int32_t style = 4;  // 1 NONE, 2 BOX, 3 FRAME, 4 NORMAL
    char* xlabel = nullptr;
    char* ylabel = nullptr;
    char* zlabel = nullptr;
    TickSpec* xticks = nullptr;  // null: DEFAULT
    TickSpec* yticks = nullptr;
    TickSpec* zticks = nullptr;
};

// A light; the ambient light uses only red, green and blue.
// Stream (one light of the list): byte 1, angle 1, angle 2, red, green, blue
// (5 doubles); a byte 0 ends the list.  Ambient: flag byte, then red, green,
// blue when it is 1.
struct PlotLight {
    PlotLight* next = nullptr;
    double angle1 = 0.0, angle2 = 0.0;  // degrees
    double red = 0.0, green = 0.0, blue = 0.0;  // 0..1
};

// One curve or one polygon: c 0-based indices into the object's vertices.
struct PlotPiece {
    std::int32_t count = 0;
    PlotPiece* next = nullptr;
    std::int32_t* indices = nullptr;
};

// Object data, by type.  Counts whose width the record leaves open are
// 4-byte ints in the stream.
//
// GRID stream: nx (4), ny (4), nx*ny flag bytes, nx*ny doubles (value (i, j)
// at index i*ny + j).  The grid spans the x and y ranges of the object's box.
struct PlotGridData {
    unsigned char* defined = nullptr;  // nx*ny flags: 1 defined, 0 undefined
    std::int32_t nx = 0, ny = 0;       // rows, values per row
    double* values = nullptr;
};

// MESH stream: nx (4), ny (4), nx*ny vertex items, row-major.
struct PlotMeshData {
    std::int32_t nx = 0, ny = 0;
    PlotVertex** vertices = nullptr;  // null entries: undefined vertices
};

// POINTS stream: n (4), n vertex items.
struct PlotPointsData {
    std::int32_t n = 0;
    PlotVertex** vertices = nullptr;
};

// CURVES and POLYGONS stream: n (4), n vertex items, piece count k (4), then
// per piece its count c (4) and c indices (4 each).
struct PlotCurvesData {
    std::int32_t n = 0;  // vertices over all pieces
    std::int32_t k = 0;  // pieces
    PlotPiece* pieces = nullptr;
    PlotVertex** vertices = nullptr;
};

// TEXT stream: alignment word (4), text (S), anchor vertex item.
struct PlotTextData {
    char* text = nullptr;
    std::int32_t align = 0;  // ALIGN* bits
    PlotVertex* anchor = nullptr;
};

// ISOSURFACE stream: nx (4), ny (4), nz (4), nx*ny*nz vertex items, nx*ny*nz
// doubles; point (i, j, k) at index (i*ny + j)*nz + k.
struct PlotIsoData {
    std::int32_t nx = 0, ny = 0, nz = 0;
    void* polygons = nullptr;  // never in the stream: the driver's polygon set
    double* values = nullptr;
    PlotVertex** vertices = nullptr;
};

struct PlotObject;

// Stream (one object, after its byte 1):
//   1 type (byte)                   2 bounding box (6 doubles)
//   3 style (byte)                  4 gridstyle (byte)
//   5 symbol (byte)                 6 thickness (4)
//   7 linestyle (4)                 8 font index (4)
//   9 contour plane given (byte); when non-zero the contour plane (double)
//  10 colour flag (byte); when 1 a colour item
//  11 name (S)                     12 data, by type
// Type 5 and unknown types carry no data.
struct PlotObject {
    double box[6] = {};  // xmin, xmax, ymin, ymax, zmin, zmax of the defined points
    PlotObject* next = nullptr;
    std::int32_t type = PLOT_POINTS;
    char* name = nullptr;           // received: always a text, empty when none came
    PlotColour* colour = nullptr;   // null: the plot's default colour
    std::int32_t gridstyle = 0, style = 0, linestyle = 0, symbol = 0;  // 0: not given
    std::int32_t contour_given = 0;
    double contour_plane = 0.0;
    std::int32_t font = 0;       // 0: not given
    std::int32_t thickness = 0;  // 0: not given
    union {
        void* any;
        PlotGridData* grid;
        PlotMeshData* mesh;
        PlotPointsData* points;
        PlotCurvesData* curves;  // CURVES and POLYGONS
        PlotTextData* text;
        PlotIsoData* iso;
    } data = {nullptr};
};

// Stream (a frame): each object preceded by a byte 1; a byte 0 ends it.
struct PlotFrame {
    PlotFrame* next = nullptr;
    PlotFrame* prev = nullptr;
    PlotObject* first = nullptr;
    PlotObject* last = nullptr;
};

// The plot record.  Stream order:
//   1 bounding box: xmin, xmax, ymin, ymax, zmin, zmax (6 doubles)
//   2 view flag (byte); when 1: xlo, ylo, zlo, xhi, yhi, zhi (6 doubles)
//   3 style (byte)
//   4 title (S)
//   5 angle 1, angle 2, projection (3 doubles)
//   6 perspective (byte), scaling (byte)
//   7 axes style (byte)
//   8 x label (S), x ticks, y label, y ticks, z label, z ticks
//   9 default colour: kind (byte), count c (4), c doubles
//  10 contours (tick item)
//  11 ambient flag (byte); when 1: red, green, blue (3 doubles)
//  12 lights: per light byte 1 and 5 doubles; byte 0 ends the list
//  13 light model (byte)
//  14 contour plane (double)
//  15 gridstyle (byte)
//  16 symbol (byte)
//  17 thickness (4)
//  18 linestyle (4)
//  19 default, title, axes-label, axes-tick font indices (4 each)
//  20 font count k (4), then k font entries
//  21 frame count f (4), then f frames
// The dimension is not part of the plot record: it travels in the init
// record and the driver stores it here.
struct PlotData {
    double box[6] = {};  // xmin, xmax, ymin, ymax, zmin, zmax
    double contour_plane = 0.0;
    std::int32_t dimension = 0;
    double* view = nullptr;  // xlo, ylo, zlo, xhi, yhi, zhi; null without VIEW
    PlotOrientation* orientation = nullptr;
    Area* area = nullptr;  // holds the whole plot
    PlotAxes* axes = nullptr;
    PlotColour* colour = nullptr;  // the default colour
    PlotLight* ambient = nullptr;
    PlotLight* lights = nullptr;
    std::int32_t lightmodel = 0;  // 0 NONE, 1 USER, 2..5 LIGHT_1..LIGHT_4
    char* title = nullptr;
    TickSpec* contours = nullptr;  // null: DEFAULT
    PlotFrame* first_frame = nullptr;
    PlotFrame* last_frame = nullptr;
    std::int32_t frame_count = 0;
    std::int32_t linestyle = 1;
    std::int32_t style = 0;
    std::int32_t gridstyle = 2;
    std::int32_t font_count = 0;
    PlotFont** fonts = nullptr;  // font index k >= 1 names fonts[k - 1]
    std::int32_t default_font = 0, title_font = 0, label_font = 0, tick_font = 0;
    std::int32_t thickness = 0;
    std::int32_t symbol = 0;
};

// The region a plot shows: its VIEW box when it has one, else its box.
struct PlotRegion {
    double xmin, xmax, ymin, ymax, zmin, zmax;
};

inline PlotRegion plot_region(const PlotData* plot) {
    if (const double* v = plot->view) return {v[0], v[3], v[1], v[4], v[2], v[5]};
    const double* b = plot->box;
    return {b[0], b[1], b[2], b[3], b[4], b[5]};
}

// The init record as the driver holds it.  Stream order:
//   1 device word (S)
//   2 pre-plot: count n (4, 0..80), then n bytes
//   3 post-plot: count n (4, 0..80), then n bytes
//   4 plot options (S)
//   5 dimension (4)
//   6 plot output name (S)
//   7 screen height (4)
//   8 screen width (4)
// The pre- and post-plot strings are held as a count byte and the bytes
// (null when empty); the device word, options and output name are null when
// empty.
struct PlotInit {
    char* device = nullptr;
    unsigned char* preplot = nullptr;
    unsigned char* postplot = nullptr;
    char* options = nullptr;
    std::int32_t dimension = 0;
    char* output = nullptr;
    std::int32_t height = 0;
    std::int32_t width = 0;
};

// ----------------------------------------------------------- record traffic

// Allocation helpers for records in a plot area: zeroed storage for one T or
// n T's, aligned for T.  T must be trivially destructible (records are never
// destroyed one by one).
void* plot_alloc_bytes(Area* area, std::int64_t bytes, std::size_t align);
template <class T>
T* plot_new(Area* area) {
    return new (plot_alloc_bytes(area, sizeof(T), alignof(T))) T();
}
template <class T>
T* plot_array(Area* area, std::int64_t n) {
    return static_cast<T*>(plot_alloc_bytes(area, n * static_cast<std::int64_t>(sizeof(T)), alignof(T)));
}
// A zero-terminated copy of n bytes of text in the area.
char* plot_text(Area* area, const char* text, std::int64_t n);
// A new empty frame at the end of the plot's frames (frame_count is left to
// the caller), and an object put at the end of the plot's last frame.
PlotFrame* plot_append_frame(PlotData* plot, Area* area);
void plot_append_object(PlotData* plot, PlotObject* o);

// The init record.  preplot and postplot are count-prefixed byte strings
// (byte 0 the count, 0..80) or null for none; texts may be null.
void send_init(PipeBuffer* b, const char* device, const unsigned char* preplot,
               const unsigned char* postplot, const char* options, int dimension, const char* output,
               int height, int width);
void recv_init(PipeBuffer* b, Area* area, char** device, unsigned char** preplot,
               unsigned char** postplot, char** options, int* dimension, char** output, int* height,
               int* width);
// The same into one record.
void recv_init(PipeBuffer* b, Area* area, PlotInit* init);

// Writes the plot record (without flushing).
void plot_send(PipeBuffer* b, const PlotData* plot);
// Reads one plot record into the area; its area field is set, its dimension
// left for the caller.  Null when a failure was reported and the callback
// returned.
PlotData* plot_recv(PipeBuffer* b, Area* area);

// Items.
void send_vertex(PipeBuffer* b, const PlotVertex* v);
PlotVertex* recv_vertex(PipeBuffer* b, Area* area);
void send_ticks(PipeBuffer* b, const TickSpec* t);
TickSpec* recv_ticks(PipeBuffer* b, Area* area);

// ------------------------------------------------------------------- reply
//
// One flushed block: the byte ' ' (done), or 'E', a 4-byte length n and n
// bytes of message text.

void plot_reply_done(PipeBuffer* b);
void plot_reply_error(PipeBuffer* b, const char* message);
// Reads the reply.  Returns true for an error reply, with its text (at most
// size - 1 bytes, zero-terminated) in text; a longer text is read to its end
// and the rest dropped.  Every first byte but 'E' means done.
bool plot_recv_reply(PipeBuffer* b, char* text, int size);
