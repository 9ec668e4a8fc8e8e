// The hidden-line and hidden-surface sweep of one projected 3-D frame:
// `hidden` (declared in hidden.h) moves a horizontal line down the frame in
// increasing y, keeps the edges it cuts in the span table, and draws what is
// seen through Out_point, Out_line, Out_poly and Out_text.
#pragma once

struct scene;
struct scene_line;
struct scene_polygon;

// 1 when the line is seen in front of the polygon just below height y.
int line_compare(const scene_line* line, const scene_polygon* p, double y);

// The four primitive lists of the scene sorted by y (polygons and lines by
// their first vertex, points and texts by their anchor).
void sortscene(scene* sc);

// Events handled by the last sweep.
extern long event_count;
