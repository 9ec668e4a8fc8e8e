// Sorting the scene's lists by y before the sweep: a quicksort with a
// median-of-three pivot that finishes short parts by selection sort.  It is
// not stable; equal keys come out in the order its exchanges leave them.

#include <algorithm>
#include <utility>
#include <vector>

#include "scene.h"
#include "sweep.h"

namespace {

// Each key sits beside its record, so that an exchange moves both at once.
struct Entry {
    double key;
    void* rec;
};
std::vector<Entry> entries;

double key(int i) { return entries[i].key; }
void exchange(int i, int j) { std::swap(entries[i], entries[j]); }

// Each position in turn takes the first strictly smallest key of the rest.
void selection_sort(int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
        int m = i;
        for (int j = i + 1; j <= hi; ++j)
            if (key(j) < key(m)) m = j;
        if (m != i) exchange(i, m);
    }
}

void quicksort(int lo, int hi) {
    while (hi - lo + 1 > 9) {
        const int mid = lo + (hi - lo) / 2;
        // The median of the first, middle and last keys goes to the middle.
        if (key(lo) > key(mid)) exchange(lo, mid);
        if (key(mid) > key(hi)) exchange(mid, hi);
        if (key(lo) > key(mid)) exchange(lo, mid);
        // Partition around it, the pivot parked at lo and then put in its
        // final place.
        exchange(lo, mid);
        const double pivot = key(lo);
        int i = lo, j = hi + 1;
        for (;;) {
            while (key(++i) < pivot)
                if (i == hi) break;
            while (pivot < key(--j))
                if (j == lo) break;
            if (i >= j) break;
            exchange(i, j);
        }
        exchange(lo, j);
        // The smaller part by recursion, the larger by iteration: the depth
        // stays logarithmic whatever the keys.
        if (j - lo < hi - j) {
            quicksort(lo, j - 1);
            lo = j + 1;
        } else {
            quicksort(j + 1, hi);
            hi = j - 1;
        }
    }
    selection_sort(lo, hi);
}

// Sorts the gathered entries and relinks the list through them in order.
template <class T>
void relink(T*& head, std::int32_t& count) {
    const int n = static_cast<int>(entries.size());
    count = n;
    if (n == 0) {
        head = nullptr;
        return;
    }
    quicksort(0, n - 1);
    for (int i = 0; i + 1 < n; ++i) static_cast<T*>(entries[i].rec)->next = static_cast<T*>(entries[i + 1].rec);
    static_cast<T*>(entries[n - 1].rec)->next = nullptr;
    head = static_cast<T*>(entries[0].rec);
}

template <class T, class Key>
void sort_list(T*& head, std::int32_t& count, Key key_of) {
    sort_begin(count);
    for (T* r = head; r != nullptr; r = r->next) sort_gather(key_of(r), r);
    relink(head, count);
}

}  // namespace

void sort_begin(std::int32_t expected) {
    entries.clear();
    // The list's count is only a hint: the list itself is walked.
    if (expected > 0) entries.reserve(static_cast<std::size_t>(expected));
}
void sort_gather(double key, void* record) { entries.push_back({key, record}); }
void sort_relink(scene_polygon*& head, std::int32_t& count) { relink(head, count); }
void sort_relink(scene_line*& head, std::int32_t& count) { relink(head, count); }
void sort_relink(scene_point*& head, std::int32_t& count) { relink(head, count); }
void sort_relink(scene_text*& head, std::int32_t& count) { relink(head, count); }

void sort_end() {
    entries.clear();
    entries.shrink_to_fit();
}

void sortscene(scene* sc) {
    sort_begin(std::max({sc->npolygons, sc->nlines, sc->npoints, sc->ntexts}));
    sort_list(sc->polygons, sc->npolygons, [](const scene_polygon* p) { return p->v[0]->y; });
    sort_list(sc->lines, sc->nlines, [](const scene_line* l) { return l->v1->y; });
    sort_list(sc->points, sc->npoints, [](const scene_point* p) { return p->v->y; });
    sort_list(sc->texts, sc->ntexts, [](const scene_text* t) { return t->v->y; });
    sort_end();
}
