// The PRIMARY selection (with cut buffer 0 for older clients) and the
// clipboard of the Edit menu.
#include "selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "actions.h"
#include "dialogs.h"
#include "filedialog.h"
#include "picture.h"
#include "region.h"
#include "textline.h"
#include "textregions.h"
#include "window.h"

namespace {

constexpr int kCutBufferBytes = 512;
constexpr char kClipboardLabel[] = "OrvekWS";
constexpr char kStringFormat[] = "STRING";
constexpr char kPixmapFormat[] = "PIXMAP";

bool PrimaryOwned = false;
std::string SavedSelection;

// Whole regions copied by Copy or Cut, in worksheet order.
struct ClipNode {
    SessionRegion* region;
    ClipNode* next;
};
ClipNode* ClipHead = nullptr;
ClipNode* ClipTail = nullptr;
long ClipTotal = 0;          // bytes of clipboard text the kept regions write
long PendingDataId = 0;      // the item offered by name, 0 when none

// Filled by the kept regions' paste operation when the clipboard asks.
std::vector<char> CopyBuffer;
long CopyFill = 0;
bool CopyBufferActive = false;

Window canvas_window() { return XtWindow(Canvas); }

// The current selection converted to `target` (STRING unless said), or
// empty when it is empty or has no such form.
std::string current_selection_text(Atom target = XA_STRING) {
    char* bytes = nullptr;
    int length = 0;
    if (retrieve_selection(&bytes, &length, target) && bytes && length > 0)
        return std::string(bytes, static_cast<std::size_t>(length));
    return {};
}

// Room left in the cursor region for inserted text: a text holds at most
// INT_MAX bytes.
long insertion_room() {
    SessionRegion* r = CursorRegion;
    if (!r) return 0;
    TextLine* tl = nullptr;
    switch (r->type) {
        case INPUT_REGION: tl = input_text(r); break;
        case COMMENT_REGION: tl = comment_text(r); break;
        case OUTPUT_REGION: tl = output_text(r); break;
        default: break;
    }
    const long used = tl ? tl->length : 0;
    return static_cast<long>(INT_MAX) - 1 - used;
}

// Inserts pasted text at the cursor, or refuses it whole when the cursor
// region cannot hold it.
void insert_pasted(const char* text, long length) {
    if (length <= 0) return;
    if (length > insertion_room()) {
        error_dialog("The pasted text is too long for the cursor region; nothing was pasted.");
        return;
    }
    key_region(KEY_INSERT, text, static_cast<int>(length));
}

// ---- PRIMARY, served by the canvas ----

Boolean convert_primary(Widget, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                        unsigned long* length, int* format) {
    if (*selection != XA_PRIMARY) return False;
    // The text is Latin-1: served as STRING only, so that a client asking
    // for another form (UTF8_STRING, TARGETS) is refused and falls back.
    std::string text = current_selection_text(*target);
    if (text.empty() && *target == XA_STRING) text = SavedSelection;
    if (text.empty()) return False;
    char* copy = XtMalloc(static_cast<Cardinal>(text.size()));
    std::memcpy(copy, text.data(), text.size());
    *type = *target;
    *value = copy;
    *length = text.size();
    *format = 8;
    return True;
}

void lose_primary(Widget, Atom*) {
    PrimaryOwned = false;
    guarded([] { kill_selection(0); });
}

void primary_arrived(Widget, XtPointer, Atom*, Atom* type, XtPointer value,
                     unsigned long* length, int* format) {
    // A timed-out or vanished owner arrives as XT_CONVERT_FAIL; a refusal
    // as None.
    if (*type == XT_CONVERT_FAIL) {
        guarded([] {
            error_dialog("The owner of the selection did not answer; nothing was pasted.");
        });
    } else if (*type == XA_STRING && value && *format == 8 &&
               *length <= static_cast<unsigned long>(LONG_MAX)) {
        const char* text = static_cast<const char*>(value);
        const long n = static_cast<long>(*length);
        guarded([text, n] { insert_pasted(text, n); });
    }
    if (value) XtFree(static_cast<char*>(value));
}

// ---- The clipboard ----

// Runs one clipboard call, asking Retry or Cancel while the clipboard is
// locked; false when the user cancelled.
template <class Call>
bool clipboard_call(Call call, int* status = nullptr) {
    for (;;) {
        const int s = call();
        if (status) *status = s;
        if (s != XmClipboardLocked) return true;
        if (!clipboard_locked_dialog()) return false;
    }
}

void clipboard_data_request(Widget w, long* data_id, long*, int* reason) {
    if (*reason != XmCR_CLIPBOARD_DATA_REQUEST) {
        PendingDataId = 0;
        return;
    }
    std::string fallback;
    const char* data = nullptr;
    long size = 0;
    if (*data_id == PendingDataId && ClipTotal > 0) {
        try {
            CopyBuffer.assign(static_cast<std::size_t>(ClipTotal), '\0');
            CopyFill = 0;
            CopyBufferActive = true;
            guarded([] {
                for (ClipNode* n = ClipHead; n; n = n->next)
                    region_op<OP_PASTE>(n->region->type)(n->region, 0);
            });
            CopyBufferActive = false;
            data = CopyBuffer.data();
            size = CopyFill;
        } catch (const std::bad_alloc&) {
            fallback = "too much data to paste";
        }
    } else {
        fallback = "requested data unavailable";
    }
    if (!data) {
        data = fallback.c_str();
        size = static_cast<long>(fallback.size());
    }
    XmClipboardCopyByName(XtDisplay(w), XtWindow(w), *data_id, const_cast<char*>(data), size, 0);
    CopyBuffer.clear();
    CopyBuffer.shrink_to_fit();
    PendingDataId = 0;
}

void append_kept_region(SessionRegion* copy, int size) {
    auto* node = new ClipNode{copy, nullptr};
    if (ClipTail)
        ClipTail->next = node;
    else
        ClipHead = node;
    ClipTail = node;
    ClipTotal += size;
}

// Offers `bytes` (or, with none, the kept regions by name) as the clipboard
// item; false when the user cancelled at a locked clipboard.
bool offer_clipboard(const std::string* bytes) {
    Display* d = Dxi;
    const Window w = canvas_window();
    XmString label = XmStringCreateLocalized(const_cast<char*>(kClipboardLabel));
    long item_id = 0;
    const Time time = XtLastTimestampProcessed(d);
    bool ok = clipboard_call([&] {
        return XmClipboardStartCopy(d, w, label, time, Canvas, clipboard_data_request, &item_id);
    });
    XmStringFree(label);
    if (!ok) return false;
    long data_id = 0;
    ok = clipboard_call([&] {
        if (bytes)
            return XmClipboardCopy(d, w, item_id, const_cast<char*>(kStringFormat),
                                   const_cast<char*>(bytes->data()),
                                   static_cast<unsigned long>(bytes->size()), 0, nullptr);
        return XmClipboardCopy(d, w, item_id, const_cast<char*>(kStringFormat), nullptr,
                               static_cast<unsigned long>(ClipTotal), 0, &data_id);
    });
    if (!ok) {
        XmClipboardCancelCopy(d, w, item_id);
        return false;
    }
    PendingDataId = bytes ? 0 : data_id;
    return clipboard_call([&] { return XmClipboardEndCopy(d, w, item_id); });
}

void paste_kept_regions() {
    for (ClipNode* n = ClipHead; n; n = n->next) {
        int size = 0;
        SessionRegion* copy = duplicate_region(n->region, &size);
        if (copy) region_op<OP_PASTE>(copy->type)(copy, 1);
    }
}

// Whether the clipboard holds a pixmap; makes a picture of it when it does.
// False when there is none (or the user cancelled at a locked clipboard).
bool paste_clipboard_pixmap() {
    Display* d = Dxi;
    const Window w = canvas_window();
    unsigned long length = 0;
    int status = 0;
    if (!clipboard_call(
            [&] { return XmClipboardInquireLength(d, w, const_cast<char*>(kPixmapFormat), &length); },
            &status) ||
        status != XmClipboardSuccess || length == 0)
        return false;
    // The item is a pixmap id as the server's client library stores it: a
    // long on 64-bit hosts, four bytes on others.
    std::vector<char> data(length);
    unsigned long got = 0;
    long private_id = 0;
    if (!clipboard_call(
            [&] {
                return XmClipboardRetrieve(d, w, const_cast<char*>(kPixmapFormat), data.data(),
                                           length, &got, &private_id);
            },
            &status) ||
        status != XmClipboardSuccess)
        return false;
    // An item of another size is no pixmap id: some owners answer every
    // target with their text.
    Pixmap pixmap = None;
    if (got == sizeof(Pixmap)) {
        std::memcpy(&pixmap, data.data(), sizeof(Pixmap));
    } else if (got == 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, data.data(), 4);
        pixmap = id;
    } else {
        return false;
    }
    return paste_pixmap(pixmap);
}

// Pastes the clipboard's text at the cursor.  True when text was pasted or
// the user cancelled; false when there is no text.
bool paste_clipboard_text() {
    Display* d = Dxi;
    const Window w = canvas_window();
    unsigned long length = 0;
    int status = 0;
    if (!clipboard_call(
            [&] { return XmClipboardInquireLength(d, w, const_cast<char*>(kStringFormat), &length); },
            &status))
        return true;
    if (status != XmClipboardSuccess || length == 0) return false;
    if (length > static_cast<unsigned long>(insertion_room())) {
        error_dialog("The pasted text is too long for the cursor region; nothing was pasted.");
        return true;
    }
    std::vector<char> buffer(length + 1);
    unsigned long got = 0;
    long private_id = 0;
    if (!clipboard_call(
            [&] {
                return XmClipboardRetrieve(d, w, const_cast<char*>(kStringFormat), buffer.data(),
                                           length + 1, &got, &private_id);
            },
            &status))
        return true;
    if (status != XmClipboardSuccess && status != XmClipboardTruncate) return false;
    if (got > length) got = length;
    while (got > 0 && buffer[got - 1] == '\0') got--;
    if (got == 0) return false;
    insert_pasted(buffer.data(), static_cast<long>(got));
    return true;
}

}  // namespace

int grab_selection(const char* text, int length) {
    // Without a window the selection stays inside the worksheet.
    if (!Canvas || !XtWindow(Canvas)) return 1;
    if (!PrimaryOwned) {
        PrimaryOwned = XtOwnSelection(Canvas, XA_PRIMARY, LatestEventTime, convert_primary,
                                      lose_primary, nullptr) == True;
    }
    if (text && length > 0) XStoreBytes(Dxi, text, length < kCutBufferBytes ? length : kCutBufferBytes);
    return PrimaryOwned ? 1 : 0;
}

void surrender_selection() {
    if (!PrimaryOwned || !Canvas) return;
    XtDisownSelection(Canvas, XA_PRIMARY, LatestEventTime);
    PrimaryOwned = false;
}

void save_current_selection() {
    std::string text = current_selection_text();
    if (!text.empty()) SavedSelection = std::move(text);
}

void request_selection(int, unsigned long time) {
    if (!Canvas || !XtWindow(Canvas)) return;
    if (PrimaryOwned) {
        std::string text = current_selection_text();
        if (text.empty()) text = SavedSelection;
        insert_pasted(text.data(), static_cast<long>(text.size()));
        return;
    }
    if (XGetSelectionOwner(Dxi, XA_PRIMARY) != None) {
        XtGetSelectionValue(Canvas, XA_PRIMARY, XA_STRING, primary_arrived, nullptr, time);
        return;
    }
    int n = 0;
    char* bytes = XFetchBytes(Dxi, &n);
    if (bytes) {
        if (n > 0) insert_pasted(bytes, n);
        XFree(bytes);
    }
}

void free_clipboard_selection() {
    while (ClipHead) {
        ClipNode* n = ClipHead;
        ClipHead = n->next;
        region_op<OP_DESTROY>(n->region->type)(n->region);
        // Kept regions are outside the list: only their records go.
        n->region->~SessionRegion();
        std::free(n->region);
        delete n;
    }
    ClipTail = nullptr;
    ClipTotal = 0;
    PendingDataId = 0;
}

void clip_from_session(int cut) {
    free_clipboard_selection();
    if (!selection_exists() || !SelectRegion) return;
    if (SelectRegion->selected) {
        bool cursor_gone = false;
        for (SessionRegion* r = FirstRegion; r;) {
            SessionRegion* next = r->next;
            if (r->selected) {
                int size = 0;
                SessionRegion* copy = duplicate_region(r, &size);
                if (copy) {
                    copy->selected = 0;
                    append_kept_region(copy, size);
                }
                if (cut) {
                    if (r == CursorRegion) {
                        CursorRegion = r->prev ? r->prev : nullptr;
                        cursor_gone = true;
                    }
                    if (r == SelectRegion) SelectRegion = nullptr;
                    destroy_region(r, 1, 0);
                }
            }
            r = next;
        }
        if (cut) {
            // The list keeps its last region even when it was selected: the
            // selection ends through the first region, which unmarks every
            // region still marked.
            SelectRegion = FirstRegion;
            kill_selection(0);
            if (cursor_gone || !CursorRegion) {
                SessionRegion* to = CursorRegion ? CursorRegion : FirstRegion;
                if (to) cursor_to_region_origin(to);
            }
            refresh_screen();
        }
        if (ClipHead) offer_clipboard(nullptr);
        return;
    }
    const std::string text = current_selection_text();
    if (text.empty()) return;
    if (offer_clipboard(&text) && cut) delete_current_selection();
}

void paste_to_session() {
    const Atom clipboard = XInternAtom(Dxi, "CLIPBOARD", False);
    const bool ours = ClipHead && XGetSelectionOwner(Dxi, clipboard) == canvas_window();
    if (!ours) {
        if (paste_clipboard_pixmap()) return;
        if (paste_clipboard_text()) return;
    }
    paste_kept_regions();
}

namespace {

bool GeometryRefused = false;
int note_refusal(Display*, XErrorEvent*) {
    GeometryRefused = true;
    return 0;
}

// XGetGeometry of an id from another client, which may name nothing: the
// server's refusal is an answer here, not an error to report.
bool drawable_geometry(Drawable id, Window* root, int* x, int* y, unsigned* width, unsigned* height,
                       unsigned* border, unsigned* depth) {
    XSync(Dxi, False);
    XErrorHandler previous = XSetErrorHandler(note_refusal);
    GeometryRefused = false;
    const Status got = XGetGeometry(Dxi, id, root, x, y, width, height, border, depth);
    XSync(Dxi, False);
    XSetErrorHandler(previous);
    return got != 0 && !GeometryRefused;
}

}  // namespace

bool paste_pixmap(Pixmap pixmap) {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!drawable_geometry(pixmap, &root, &x, &y, &width, &height, &border, &depth)) return false;
    if (depth != 1 || width == 0 || height == 0) return true;
    Pixmap copy = allocPixmap(width, height, 1);
    if (copy == None) return true;
    static GC gc = None;
    if (gc == None) {
        XGCValues values;
        values.graphics_exposures = False;
        gc = XCreateGC(Dxi, copy, GCGraphicsExposures, &values);
    }
    XCopyArea(Dxi, pixmap, copy, gc, 0, 0, width, height, 0, 0);
    SessionRegion* r = create_region();
    picture_init(r, copy, static_cast<int>(width), static_cast<int>(height), 1, nullptr);
    XFreePixmap(Dxi, copy);
    insert_region(r, INSERT_AFTER_CURSOR, nullptr, 1);
    return true;
}

void out_to_clipboard(const char* text, int length) {
    if (length <= 0 || !CopyBufferActive) return;
    const long left = static_cast<long>(CopyBuffer.size()) - CopyFill;
    if (length > left) {
        std::printf("Clipboard output overflow by %ld bytes\n", length - left);
        return;
    }
    std::memcpy(CopyBuffer.data() + CopyFill, text, static_cast<std::size_t>(length));
    CopyFill += length;
}
