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

// Each position in turn takes the first strictly smallest key of the rest.
void selection_sort(Entry* e, int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
        int m = i;
        double least = e[i].key;
        for (int j = i + 1; j <= hi; ++j) {
            const bool smaller = e[j].key < least;
            m = smaller ? j : m;
            least = smaller ? e[j].key : least;
        }
        if (m != i) std::swap(e[i], e[m]);
    }
}

// Hoare's partition of e[lo + 1 .. hi] around the pivot at e[lo]: a scan
// from the left over keys below the pivot and one from the right over keys
// above it, the two keys found exchanged, until the scans cross; returns
// where the right scan stopped last.  Neither scan needs a bound: the
// median of three leaves a key not below the pivot at hi and the pivot at
// lo, and every exchange leaves a key that stops each scan behind it.
//
// The scans stop, in turn, at the positions whose keys are not below (from
// the left) or not above (from the right) the pivot, as the keys were before
// any exchange, and the k-th stop of one is exchanged with the k-th stop of
// the other.  So while the two scans are far apart, the stops of a block of
// keys from each end are found first without branching on the keys (their
// order is a coin toss to a predictor) and then exchanged pairwise: the same
// exchanges in the same order.  Near the middle the plain scans finish from
// the last pair exchanged.
constexpr int kBlock = 32;

int partition(Entry* e, int lo, int hi, double pivot) {
    int i = lo, j = hi + 1;  // the last pair exchanged (none yet)
    int left[kBlock], right[kBlock];
    int nleft = 0, nright = 0;  // stops found in the current blocks
    int fleft = 0, fright = 0;  // ... of which already exchanged
    int scanned_left = lo;      // last position read from the left
    int scanned_right = hi + 1; // last position read from the right
    for (;;) {
        if (fleft == nleft) {
            if (scanned_right - scanned_left - 1 < kBlock) break;
            nleft = fleft = 0;
            const Entry* b = e + scanned_left + 1;
            for (int t = 0; t < kBlock; ++t) {
                left[nleft] = scanned_left + 1 + t;
                nleft += !(b[t].key < pivot);
            }
            scanned_left += kBlock;
        }
        if (fright == nright) {
            if (scanned_right - scanned_left - 1 < kBlock) break;
            nright = fright = 0;
            const Entry* b = e + scanned_right - 1;
            for (int t = 0; t < kBlock; ++t) {
                right[nright] = scanned_right - 1 - t;
                nright += !(pivot < b[-t].key);
            }
            scanned_right -= kBlock;
        }
        const int pairs = std::min(nleft - fleft, nright - fright);
        for (int k = 0; k < pairs; ++k) std::swap(e[left[fleft + k]], e[right[fright + k]]);
        if (pairs > 0) {
            i = left[fleft + pairs - 1];
            j = right[fright + pairs - 1];
        }
        fleft += pairs;
        fright += pairs;
    }
    for (;;) {
        while (e[++i].key < pivot) {
        }
        while (pivot < e[--j].key) {
        }
        if (i >= j) return j;
        std::swap(e[i], e[j]);
    }
}

void quicksort(Entry* e, int lo, int hi) {
    while (hi - lo + 1 > 9) {
        const int mid = lo + (hi - lo) / 2;
        // The median of the first, middle and last keys goes to the middle.
        if (e[lo].key > e[mid].key) std::swap(e[lo], e[mid]);
        if (e[mid].key > e[hi].key) std::swap(e[mid], e[hi]);
        if (e[lo].key > e[mid].key) std::swap(e[lo], e[mid]);
        // Partition around it, the pivot parked at lo and then put in its
        // final place.
        std::swap(e[lo], e[mid]);
        const int j = partition(e, lo, hi, e[lo].key);
        std::swap(e[lo], e[j]);
        // The smaller part by recursion, the larger by iteration: the depth
        // stays logarithmic whatever the keys.
        if (j - lo < hi - j) {
            quicksort(e, lo, j - 1);
            lo = j + 1;
        } else {
            quicksort(e, j + 1, hi);
            hi = j - 1;
        }
    }
    selection_sort(e, lo, hi);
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
    quicksort(entries.data(), 0, n - 1);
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
    sort_list(sc->polygons, sc->npolygons, [](const scene_polygon* p) { return p->v()[0]->y; });
    sort_list(sc->lines, sc->nlines, [](const scene_line* l) { return l->v1->y; });
    sort_list(sc->points, sc->npoints, [](const scene_point* p) { return p->v->y; });
    sort_list(sc->texts, sc->ntexts, [](const scene_text* t) { return t->v->y; });
    sort_end();
}
