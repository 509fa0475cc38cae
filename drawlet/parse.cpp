// The parse driver and the document walk: builds the DOM tree of the SVG
// bytes, checks the root, prepares the drawing state with its interned names,
// sizes the drawing and walks the grouping elements `svg`, `g` and `a`,
// handing every drawing element to its handler with a copy of the state.
#include <cstddef>
#include <cstring>
#include <deque>
#include <new>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom/string.h"
#include "drawlet/drawlet.h"
#include "drawlet/float_int.h"
#include "drawlet/handlers.h"
#include "drawlet/scan.h"
#include "drawlet/state.h"
#include "drawlet/walk.h"
#include "intern/intern.h"
#include "memory/memory.h"
#include "xml_builder/xml_builder.h"

namespace {

// The library reports no builder messages.
void ignore_message(xml_builder_msg_severity severity, void* context, const char* format, ...)
{
    (void)severity;
    (void)context;
    (void)format;
}

// Releases the interned names of a state (null entries are skipped).
void release_names(drawlet_parse_state* state)
{
    for (DOMString*& name : state->names) {
        domstring_unref(name);
        name = nullptr;
    }
}

// Gives an interned-form string its caseless twin, so that comparing it
// ignoring case cannot fail later (a comparison whose twin cannot be made
// answers "not equal", which would skip an element silently). Plain strings
// compare without twins. False when memory runs out.
bool prepare_caseless(const DOMString* name)
{
    return name == nullptr || name->form != DOMSTRING_INTERNED
        || intern_caseless_twin(name->payload.interned) == INTERN_OK;
}

// What a child element is, by its name (ASCII case ignored).
enum child_kind {
    CHILD_GROUP, // svg, g, a: walked in turn
    CHILD_PATH,
    CHILD_RECT,
    CHILD_CIRCLE,
    CHILD_ELLIPSE,
    CHILD_LINE,
    CHILD_POLYLINE,
    CHILD_POLYGON,
    CHILD_TEXT,
    CHILD_SKIPPED, // anything else: skipped with its content
};

child_kind classify(const DOMString* name, const drawlet_parse_state& state)
{
    struct entry {
        drawlet_name_index name;
        child_kind kind;
    };
    static constexpr entry table[] = {
        { drawlet_NAME_SVG, CHILD_GROUP },
        { drawlet_NAME_G, CHILD_GROUP },
        { drawlet_NAME_A, CHILD_GROUP },
        { drawlet_NAME_PATH, CHILD_PATH },
        { drawlet_NAME_RECT, CHILD_RECT },
        { drawlet_NAME_CIRCLE, CHILD_CIRCLE },
        { drawlet_NAME_ELLIPSE, CHILD_ELLIPSE },
        { drawlet_NAME_LINE, CHILD_LINE },
        { drawlet_NAME_POLYLINE, CHILD_POLYLINE },
        { drawlet_NAME_POLYGON, CHILD_POLYGON },
        { drawlet_NAME_TEXT, CHILD_TEXT },
    };
    for (const entry& e : table) {
        if (domstring_caseless_isequal(name, state.names[e.name]))
            return e.kind;
    }
    return CHILD_SKIPPED;
}

// Calls the handler of a drawing element with its own copy of the state.
drawlet_code run_handler(child_kind kind, dom_element* element, const drawlet_parse_state& state)
{
    switch (kind) {
    case CHILD_PATH:
        return drawlet_parse_path(element, state);
    case CHILD_RECT:
        return drawlet_parse_rect(element, state);
    case CHILD_CIRCLE:
        return drawlet_parse_circle(element, state);
    case CHILD_ELLIPSE:
        return drawlet_parse_ellipse(element, state);
    case CHILD_LINE:
        return drawlet_parse_line(element, state);
    case CHILD_POLYLINE:
        return drawlet_parse_poly_points(element, state, false);
    case CHILD_POLYGON:
        return drawlet_parse_poly_points(element, state, true);
    case CHILD_TEXT:
        return drawlet_parse_text(element, state);
    case CHILD_GROUP:
    case CHILD_SKIPPED:
        break;
    }
    return drawlet_OK;
}

// Reads four numbers as the formatted-input pattern "%f<sep>%f<sep>%f<sep>%f"
// does, where a blank separator skips any white space and another one must
// appear literally; true when all four were read.
bool scan_four_numbers(const char* text, char separator, float out[4])
{
    drawlet_scanner scan(text);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (separator == ' ')
                scan.skip_space();
            else if (!scan.literal(separator))
                return false;
        }
        if (!scan.real(&out[i]))
            return false;
    }
    return true;
}

// Maps the viewBox of `element` onto the state's viewport: the two axes scale
// independently, the scale replaces a and d, the offset adds to e and f.
drawlet_code apply_view_box(dom_element* element, drawlet_parse_state* state)
{
    domstring_handle value;
    if (element->getAttribute(state->names[drawlet_NAME_VIEWBOX], value.out()) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    if (!value)
        return drawlet_OK;
    char* text = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
    // Without the copy the drawing would come out at the wrong scale, so a
    // lack of memory here stops the walk rather than ignoring the viewBox.
    if (text == nullptr)
        return drawlet_OUT_OF_MEMORY;
    // "%f,%f,%f,%f", else "%f %f %f %f"; fewer than four numbers: ignored.
    float box[4] = {};
    const bool read = scan_four_numbers(text, ',', box) || scan_four_numbers(text, ' ', box);
    memory_free(text);
    if (read) {
        // A zero or negative size is not rejected: the scale becomes infinite
        // or mirrored, as the numbers say.
        state->ctm.a = state->viewport_width / box[2];
        state->ctm.d = state->viewport_height / box[3];
        state->ctm.e = state->ctm.e + (-box[0]) * state->ctm.a;
        state->ctm.f = state->ctm.f + (-box[1]) * state->ctm.d;
    }
    return drawlet_OK;
}

// The part of a drawing state that differs from group to group: every field
// before the names table, which all copies share. Frames keep only this part
// (a third of the record), so deep nesting costs less memory. The
// out-of-memory flag after the names is not kept either: a group whose paint
// sets it ends the walk at once, so every state the walk goes on with has it
// clear.
constexpr std::size_t group_state_size = offsetof(drawlet_parse_state, names);
static_assert(
    group_state_size + sizeof(drawlet_parse_state::names) == offsetof(drawlet_parse_state, out_of_memory),
    "only the out-of-memory flag may follow the names table");

// One open grouping element of the walk: its own copy of the state (holding
// references on the gradient strings) and the child in hand.
struct walk_frame {
    alignas(drawlet_parse_state) unsigned char state_head[group_state_size];
    node_handle<node_record> child;
};

// The walk over the grouping elements. The open groups are frames on an
// explicit stack instead of the machine stack, so nesting of any depth works;
// the order of the work and the codes are those of a walk that recurses into
// each group. Invariant: `current` is the state of the innermost open group.
class group_walker {
public:
    explicit group_walker(const drawlet_parse_state& state)
        : current_(state)
    {
    }

    drawlet_code run(dom_element* element)
    {
        drawlet_code code = enter(element);
        if (code != drawlet_OK)
            return code;
        while (!stack_.empty()) {
            walk_frame& frame = stack_.back();
            if (!frame.child) {
                // Children exhausted: this group is done, its parent goes on
                // with the next sibling.
                drawlet_state_unref_gradient(&current_);
                stack_.pop_back();
                if (stack_.empty())
                    break;
                load(stack_.back());
                if ((code = advance(&stack_.back())) != drawlet_OK)
                    return unwind(code);
                continue;
            }

            dom_node_type type = ELEMENT_NODE;
            if (frame.child->nodeType(&type) != NO_ERR)
                return unwind(drawlet_ARBOLT_ERROR);
            if (type == ELEMENT_NODE) {
                child_kind kind = CHILD_SKIPPED;
                {
                    domstring_handle name;
                    if (frame.child->nodeName(name.out()) != NO_ERR)
                        return unwind(drawlet_ARBOLT_ERROR);
                    if (!prepare_caseless(name.get()))
                        return unwind(drawlet_OUT_OF_MEMORY);
                    kind = classify(name.get(), current_);
                }
                dom_element* child = static_cast<dom_element*>(frame.child.get());
                if (kind == CHILD_GROUP) {
                    // The child's frame starts from a copy of this one's state;
                    // this frame advances when the child's closes.
                    if ((code = enter(child)) != drawlet_OK)
                        return unwind(code);
                    continue;
                }
                if ((code = run_handler(kind, child, current_)) != drawlet_OK)
                    return unwind(code);
            }
            if ((code = advance(&frame)) != drawlet_OK)
                return unwind(code);
        }
        return drawlet_OK;
    }

private:
    void load(const walk_frame& frame) { std::memcpy(&current_, frame.state_head, group_state_size); }
    void store(walk_frame* frame) const { std::memcpy(frame->state_head, &current_, group_state_size); }

    // Opens a grouping element: pushes its frame with a copy of the current
    // state, applies its paint, viewBox and transform and takes its first
    // child. On failure the frame is closed again (the current state is the
    // parent's once more) and the code returned.
    drawlet_code enter(dom_element* element)
    {
        try {
            stack_.emplace_back();
        } catch (const std::bad_alloc&) {
            return drawlet_OUT_OF_MEMORY;
        }
        walk_frame& frame = stack_.back();
        const drawlet_parse_state parent = current_;
        drawlet_state_ref_gradient(&current_);
        drawlet_parse_paint_attributes(element, &current_);
        drawlet_code code
            = current_.out_of_memory ? drawlet_OUT_OF_MEMORY : apply_view_box(element, &current_);
        if (code == drawlet_OK) {
            drawlet_parse_transform_attributes(element, &current_);
            if (element->firstChild(frame.child.out()) != NO_ERR)
                code = drawlet_ARBOLT_ERROR;
        }
        if (code != drawlet_OK) {
            frame.child.reset();
            drawlet_state_unref_gradient(&current_);
            stack_.pop_back();
            current_ = parent;
            return code;
        }
        store(&frame);
        return drawlet_OK;
    }

    // Moves the frame to the next sibling of its child (releasing the child).
    static drawlet_code advance(walk_frame* frame)
    {
        node_handle<node_record> next;
        if (frame->child->nextSibling(next.out()) != NO_ERR) {
            frame->child.reset();
            return drawlet_ARBOLT_ERROR;
        }
        frame->child = std::move(next);
        return drawlet_OK;
    }

    // Closes every open frame, innermost first, and returns `code`.
    drawlet_code unwind(drawlet_code code)
    {
        while (!stack_.empty()) {
            walk_frame& frame = stack_.back();
            load(frame);
            frame.child.reset();
            drawlet_state_unref_gradient(&current_);
            stack_.pop_back();
        }
        return code;
    }

    drawlet_parse_state current_;
    std::deque<walk_frame> stack_;
};

} // namespace

drawlet_code drawlet_parse_svg(dom_element* element, drawlet_parse_state state)
{
    // Only making the (empty) stack can throw here: a frame that cannot be
    // pushed is reported as a code.
    try {
        group_walker walker(state);
        return walker.run(element);
    } catch (const std::bad_alloc&) {
        return drawlet_OUT_OF_MEMORY;
    }
}

bool drawlet_parse_position_attributes(
    dom_element* element, const drawlet_parse_state* state, float* x, float* y, float* width, float* height)
{
    const std::int32_t horizontal = drawlet_truncate_float_to_int(state->viewport_width);
    const std::int32_t vertical = drawlet_truncate_float_to_int(state->viewport_height);
    struct attribute {
        drawlet_name_index name;
        float* out;
        std::int32_t reference;
    };
    const attribute attributes[] = {
        { drawlet_NAME_X, x, horizontal },
        { drawlet_NAME_Y, y, vertical },
        { drawlet_NAME_WIDTH, width, horizontal },
        { drawlet_NAME_HEIGHT, height, vertical },
    };
    *x = 0;
    *y = 0;
    *width = state->viewport_width;
    *height = state->viewport_height;
    bool complete = true;
    for (const attribute& a : attributes) {
        domstring_handle value;
        const dom_exception code = element->getAttribute(state->names[a.name], value.out());
        if (code == OUT_OF_MEMORY_ERR)
            complete = false;
        if (code != NO_ERR || !value)
            continue;
        // The private copy is made here rather than by the string reader, so
        // that a copy that cannot be made is told apart from a length of 0.
        char* text = drawlet_strndup(domstring_data(value.get()), domstring_byte_length(value.get()));
        if (text == nullptr) {
            complete = false;
            continue;
        }
        *a.out = drawlet_parse_length(text, a.reference);
        memory_free(text);
    }
    return complete;
}

void drawlet_state_ref_gradient(drawlet_parse_state* state)
{
    domstring_ref(state->gradient_x1);
    domstring_ref(state->gradient_y1);
    domstring_ref(state->gradient_x2);
    domstring_ref(state->gradient_y2);
}

void drawlet_state_unref_gradient(drawlet_parse_state* state)
{
    for (DOMString** field :
        { &state->gradient_x1, &state->gradient_y1, &state->gradient_x2, &state->gradient_y2 }) {
        domstring_unref(*field);
        *field = nullptr;
    }
}

char* drawlet_strndup(const char* text, std::size_t n)
{
    const std::size_t length = text == nullptr ? 0 : strnlen(text, n);
    char* copy = static_cast<char*>(memory_alloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

drawlet_code drawlet_parse(drawlet_diagram* diagram, const char* buffer, std::size_t size, const char* url,
    int viewport_width, int viewport_height)
{
    (void)url;

    // The document from the bytes, in one chunk.
    dom_document* parsed = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &parsed);
    if (builder == nullptr)
        return drawlet_ARBOLT_ERROR;
    node_handle<dom_document> document = node_handle<dom_document>::adopt(parsed);
    const bool built = xml_builder_parse_chunk(builder, buffer, size) == XML_BUILDER_OK
        && xml_builder_complete(builder) == XML_BUILDER_OK;
    // A tree that lost nodes for lack of memory is not walked: the drawing
    // would silently miss parts (or its root), so the parse reports it.
    const bool lost = xml_builder_out_of_memory(builder);
    if (!built || lost) {
        document.reset();
        xml_builder_destroy(builder);
        return lost ? drawlet_OUT_OF_MEMORY : drawlet_ARBOLT_ERROR;
    }
    xml_builder_destroy(builder);

    // The root must be svg (ASCII case ignored).
    node_handle<dom_element> root;
    if (document->documentElement(root.out()) != NO_ERR || !root)
        return drawlet_ARBOLT_ERROR;
    {
        domstring_handle root_name;
        if (root->nodeName(root_name.out()) != NO_ERR)
            return drawlet_ARBOLT_ERROR;
        // The caseless twins are part of the interning here: without them the
        // comparison would answer "not svg" when memory runs out.
        interned_handle svg;
        if (intern_string("svg", 3, svg.out()) != INTERN_OK || intern_caseless_twin(svg.get()) != INTERN_OK
            || !prepare_caseless(root_name.get()))
            return drawlet_ARBOLT_ERROR;
        if (!domstring_caseless_equals_interned(root_name.get(), svg.get()))
            return drawlet_NOT_SVG;
    }

    // The state and its names.
    drawlet_parse_state state;
    std::memset(&state, 0, sizeof state);
    state.diagram = diagram;
    state.document = document.get();
    state.viewport_width = static_cast<float>(viewport_width);
    state.viewport_height = static_cast<float>(viewport_height);
    for (int i = 0; i < drawlet_NAME_COUNT; ++i) {
        const char* text = drawlet_name_text[i];
        // The twins make the walk's caseless name matching allocation-free.
        if (domstring_create_interned(text, std::strlen(text), &state.names[i]) != NO_ERR
            || !prepare_caseless(state.names[i])) {
            release_names(&state);
            return drawlet_ARBOLT_ERROR;
        }
    }

    // The drawing's size from the root.
    float x = 0, y = 0, width = 0, height = 0;
    if (!drawlet_parse_position_attributes(root.get(), &state, &x, &y, &width, &height)) {
        // The drawing's size could not be read: it would come out as 0.
        root.reset();
        document.reset();
        release_names(&state);
        return drawlet_OUT_OF_MEMORY;
    }
    state.viewport_width = width;
    state.viewport_height = height;
    state.ctm = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
    diagram->width = drawlet_truncate_float_to_int(width);
    diagram->height = drawlet_truncate_float_to_int(height);
    state.fill = 0x000000;
    state.stroke = drawlet_TRANSPARENT;
    state.stroke_width = 1;

    // The walk, then everything released.
    const drawlet_code code = drawlet_parse_svg(root.get(), state);
    root.reset();
    document.reset();
    drawlet_state_unref_gradient(&state);
    release_names(&state);
    return code;
}
