// Text and tspan: every run of character data inside a text element, and
// inside tspan elements nested in it at any depth, becomes a text shape at
// the element's position mapped through the current matrix.
#include <new>
#include <vector>

#include "dom/characterdata.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom/string.h"
#include "drawlet/handlers.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

namespace {

// One open text or tspan element: its own state (holding the gradient
// references), its mapped position, the child in hand, and whether the
// children since the last text shape are all character data (Text or CDATA
// nodes), so that a further Text node belongs to that shape's run.
struct text_frame {
    drawlet_parse_state state;
    float x;
    float y;
    node_handle<node_record> child;
    bool in_text_run = false;
};

// Opens `element` with `state` (a copy of the enclosing state): pushes its
// frame, reads its position and transform, and takes its first child. The
// element's paint attributes are not read: paint comes from the enclosing
// elements. On failure nothing stays pushed.
drawlet_code open_frame(
    std::vector<text_frame>* stack, dom_element* element, const drawlet_parse_state& state)
{
    try {
        stack->push_back(text_frame { state, 0, 0, {}, false });
    } catch (const std::bad_alloc&) {
        return drawlet_OUT_OF_MEMORY;
    }
    text_frame& frame = stack->back();
    drawlet_state_ref_gradient(&frame.state);
    // x and y default to 0: they are not inherited from an enclosing text.
    float x, y, width, height;
    if (!drawlet_parse_position_attributes(element, &frame.state, &x, &y, &width, &height)) {
        drawlet_state_unref_gradient(&frame.state);
        stack->pop_back();
        return drawlet_OUT_OF_MEMORY;
    }
    drawlet_parse_transform_attributes(element, &frame.state);
    const drawlet_matrix& m = frame.state.ctm;
    frame.x = m.a * x + m.c * y + m.e;
    frame.y = m.b * x + m.d * y + m.f;
    if (element->firstChild(frame.child.out()) != NO_ERR) {
        drawlet_state_unref_gradient(&frame.state);
        stack->pop_back();
        return drawlet_ARBOLT_ERROR;
    }
    return drawlet_OK;
}

// Releases the innermost frame.
void close_frame(std::vector<text_frame>* stack)
{
    text_frame& frame = stack->back();
    frame.child.reset();
    drawlet_state_unref_gradient(&frame.state);
    stack->pop_back();
}

// Moves the frame on to the next sibling of its child.
drawlet_code advance(text_frame* frame)
{
    node_handle<node_record> next;
    if (frame->child->nextSibling(next.out()) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    frame->child = std::move(next);
    return drawlet_OK;
}

// One text shape for the Text node `node`, holding its wholeText (white
// space kept) at the frame's position.
drawlet_code add_text_shape(text_frame* frame, dom_text* node)
{
    drawlet_shape* shape = drawlet_add_shape(&frame->state);
    if (shape == nullptr)
        return drawlet_OUT_OF_MEMORY;
    domstring_handle whole;
    // A failure leaves the slot uncounted, so the diagram is as it was.
    if (node->wholeText(whole.out()) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    char* text = drawlet_strndup(domstring_data(whole.get()), domstring_byte_length(whole.get()));
    // Without its characters the shape would be an empty record the writer
    // skips; a lack of memory is reported as such instead.
    if (text == nullptr)
        return drawlet_OUT_OF_MEMORY;
    shape->text = text;
    shape->text_x = frame->x;
    shape->text_y = frame->y;
    frame->state.diagram->shape_count++;
    return drawlet_OK;
}

// Handles the child in hand of the innermost frame: a tspan opens a new
// frame (its child stays in hand until that frame closes), a Text node
// becomes a shape, everything else is skipped.
drawlet_code visit_child(std::vector<text_frame>* stack, bool* opened)
{
    text_frame& frame = stack->back();
    node_record* child = frame.child.get();
    dom_node_type type;
    if (child->nodeType(&type) != NO_ERR)
        return drawlet_ARBOLT_ERROR;
    // Text nodes separated only by CDATA sections are logically adjacent:
    // they share one wholeText, and every Text child of an element is drawn
    // at the same position. A shape per Text node of such a run would draw
    // the same text again on top of itself, and text interleaved with CDATA
    // sections would make the drawing grow with the square of the input. So
    // the first Text node of a run gives the run's shape and the others add
    // nothing; CDATA sections themselves are not drawn.
    if (type == CDATA_SECTION_NODE)
        return drawlet_OK;
    if (type == TEXT_NODE) {
        if (frame.in_text_run)
            return drawlet_OK;
        frame.in_text_run = true;
        return add_text_shape(&frame, static_cast<dom_text*>(child));
    }
    frame.in_text_run = false;
    if (type == ELEMENT_NODE) {
        domstring_handle name;
        if (child->nodeName(name.out()) != NO_ERR)
            return drawlet_ARBOLT_ERROR;
        if (!domstring_caseless_isequal(name.get(), frame.state.names[drawlet_NAME_TSPAN]))
            return drawlet_OK; // skipped with its content
        name.reset();
        *opened = true;
        // `frame` may move when the stack grows: pass a copy of its state.
        drawlet_parse_state state = frame.state;
        return open_frame(stack, static_cast<dom_element*>(child), state);
    }
    return drawlet_OK; // comments, processing instructions
}

} // namespace

// Nested tspan elements are kept on an explicit stack of frames rather than
// by recursion, so any depth works; the order of the work and the codes are
// those of a handler that calls itself for each tspan.
drawlet_code drawlet_parse_text(dom_element* element, drawlet_parse_state state)
{
    std::vector<text_frame> stack;
    drawlet_code code = open_frame(&stack, element, state);
    while (code == drawlet_OK && !stack.empty()) {
        if (!stack.back().child) {
            close_frame(&stack);
            if (!stack.empty())
                code = advance(&stack.back());
            continue;
        }
        bool opened = false;
        code = visit_child(&stack, &opened);
        if (code == drawlet_OK && !opened)
            code = advance(&stack.back());
    }
    while (!stack.empty())
        close_frame(&stack);
    return code;
}
