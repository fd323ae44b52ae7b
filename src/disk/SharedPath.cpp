#include "disk/SharedPath.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<uint64_t> theWholeTextsMade{0};

} // namespace

struct SharedPath::Node
{
    Node(std::shared_ptr<Node> parent, std::wstring tail, size_t length)
        : Parent(std::move(parent)), Outermost(Parent ? Parent->Outermost : this), Tail(std::move(tail)),
          Length(length)
    {
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A long chain is released one node after the other here, not by nested destructors, so that
    // dropping the last copy of a path thousands of folders deep cannot run out of stack.
    ~Node()
    {
        std::shared_ptr<Node> parent = std::move(Parent);
        while (parent && parent.use_count() == 1)
            parent = std::move(parent->Parent);
    }

    // Every node from the outermost one down to this one.
    std::vector<const Node*> Chain() const
    {
        std::vector<const Node*> chain;
        for (const Node* node = this; node != nullptr; node = node->Parent.get())
            chain.push_back(node);
        return {chain.rbegin(), chain.rend()};
    }

    void AppendTo(std::wstring& out) const
    {
        if (!Parent) {
            out += Tail;
            return;
        }
        out.reserve(out.size() + Length);
        for (const Node* node : Chain())
            out += node->Tail;
    }

    const std::wstring& Text() const
    {
        if (!Parent)
            return Tail;
        std::call_once(Made, [this] {
            AppendTo(Whole);
            theWholeTextsMade.fetch_add(1, std::memory_order_relaxed);
        });
        return Whole;
    }

    std::shared_ptr<Node> Parent; // null: Tail is the whole text
    const Node* const Outermost;  // held through Parent
    const std::wstring Tail;
    const size_t Length; // of the whole text
    mutable std::once_flag Made;
    mutable std::wstring Whole; // a child's whole text, once asked for
};

namespace {

const std::wstring& EmptyText()
{
    static const std::wstring empty;
    return empty;
}

} // namespace

SharedPath::SharedPath(std::wstring text)
{
    if (!text.empty()) {
        const size_t length = text.size();
        m_node = std::make_shared<Node>(nullptr, std::move(text), length);
    }
}

SharedPath SharedPath::Child(std::wstring_view tail) const
{
    if (!m_node)
        return SharedPath(std::wstring(tail));
    if (tail.empty())
        return *this;
    return SharedPath(std::make_shared<Node>(m_node, std::wstring(tail), m_node->Length + tail.size()));
}

const std::wstring& SharedPath::Text() const
{
    return m_node ? m_node->Text() : EmptyText();
}

SharedPath SharedPath::Parent() const
{
    return m_node ? SharedPath(m_node->Parent) : SharedPath();
}

std::wstring_view SharedPath::Tail() const
{
    return m_node ? std::wstring_view(m_node->Tail) : std::wstring_view();
}

std::wstring_view SharedPath::OutermostText() const
{
    return m_node ? std::wstring_view(m_node->Outermost->Tail) : std::wstring_view();
}

uint64_t SharedPath::WholeTextsMade()
{
    return theWholeTextsMade.load(std::memory_order_relaxed);
}

size_t SharedPath::size() const
{
    return m_node ? m_node->Length : 0;
}

wchar_t SharedPath::back() const
{
    // Every node holds some text: an empty tail never becomes a node of its own.
    return m_node->Tail.back();
}

void SharedPath::AppendTo(std::wstring& out) const
{
    if (m_node)
        m_node->AppendTo(out);
}

bool SharedPath::Equals(std::wstring_view text) const
{
    return size() == text.size() && std::wstring_view(Text()) == text;
}

bool operator==(const SharedPath& left, const SharedPath& right)
{
    return left.m_node == right.m_node || left.Equals(right.Text());
}

std::wstring operator+(const SharedPath& left, std::wstring_view right)
{
    std::wstring text;
    text.reserve(left.size() + right.size());
    left.AppendTo(text);
    text += right;
    return text;
}
