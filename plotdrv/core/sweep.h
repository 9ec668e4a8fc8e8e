// The hidden-line and hidden-surface sweep of one projected 3-D frame:
// `hidden` (declared in hidden.h) moves a horizontal line down the frame in
// increasing y, keeps the edges it cuts in the span table, and draws what is
// seen through Out_point, Out_line, Out_poly and Out_text.
#pragma once

#include <cstdint>

struct scene;
struct scene_line;
struct scene_polygon;

// 1 when the line is seen in front of the polygon just below height y.  The
// line is given by its span in the table, which keeps the line's upper and
// lower vertex as its start and end: the line's own record is not read.
struct Span;
int line_compare(const Span* line, const scene_polygon* p, double y);

// The four primitive lists of the scene sorted by y (polygons and lines by
// their first vertex, points and texts by their anchor).
void sortscene(scene* sc);

// The same sort for a caller that walks a list itself: sort_begin, then
// sort_gather for each record kept, in list order, with its key; sort_relink
// sorts them exactly as sortscene would and relinks the list.  sort_end
// gives the scratch memory back.
struct scene_point;
struct scene_text;
void sort_begin(std::int32_t expected = 0);  // expected: the list's count, a hint
void sort_gather(double key, void* record);
void sort_relink(scene_polygon*& head, std::int32_t& count);
void sort_relink(scene_line*& head, std::int32_t& count);
void sort_relink(scene_point*& head, std::int32_t& count);
void sort_relink(scene_text*& head, std::int32_t& count);
void sort_end();

// Events handled by the last sweep.
extern long event_count;
