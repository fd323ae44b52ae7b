#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A folder path that the items of one folder share: copying it copies a pointer, never the text, so a
// search's memory grows with its folders and items, not with its items times their depth. The text
// never changes once made, and copies may be read and dropped on any thread.
//
// A path is either made whole from its text, or one folder below another (Child). A child holds its
// own name and its parent, so a chain of folders as deep as a disk holds costs memory in its depth,
// not in its depth squared; its whole text is made once, the first time something asks for it.
class SharedPath
{
public:
    SharedPath() = default;
    SharedPath(std::wstring text);
    SharedPath(const wchar_t* text) : SharedPath(std::wstring(text)) {}

    // The path of a folder below this one: this path's text followed by tail.
    SharedPath Child(std::wstring_view tail) const;

    const std::wstring& Text() const;
    operator const std::wstring&() const { return Text(); }
    operator std::wstring_view() const { return Text(); }
    const wchar_t* c_str() const { return Text().c_str(); }

    size_t size() const;
    bool empty() const { return size() == 0; }
    // The last character; the path must not be empty.
    wchar_t back() const;
    size_t find(std::wstring_view text, size_t from = 0) const { return Text().find(text, from); }

    // Appends the text to out without keeping it: what reads a deep path once builds no copy of it.
    void AppendTo(std::wstring& out) const;

    // True when both are copies of one path (one shared text), not merely equal texts.
    bool SharesWith(const SharedPath& other) const { return m_node == other.m_node; }

    // A path read a folder at a time, never as one text: the path this one was made below (empty for
    // a path made whole from its text) and the text it adds to it (the whole text when made whole).
    SharedPath Parent() const;
    std::wstring_view Tail() const;
    // The text of the outermost path this one was made below (its own when made whole).
    std::wstring_view OutermostText() const;
    // One value for every copy of one path, another for each other path while that one is held.
    const void* Identity() const { return m_node.get(); }

    // How many paths made below another have had their whole text made so far: what a reader of deep
    // paths must not do per folder is counted here.
    static uint64_t WholeTextsMade();

    friend bool operator==(const SharedPath& left, const SharedPath& right);
    friend bool operator==(const SharedPath& left, const std::wstring& right) { return left.Equals(right); }
    friend bool operator==(const SharedPath& left, const wchar_t* right) { return left.Equals(right); }
    friend std::wstring operator+(const SharedPath& left, std::wstring_view right);
    friend std::wstring operator+(const SharedPath& left, const std::wstring& right)
    {
        return left + std::wstring_view(right);
    }
    friend std::wstring operator+(const SharedPath& left, const wchar_t* right)
    {
        return left + std::wstring_view(right);
    }

private:
    struct Node;
    explicit SharedPath(std::shared_ptr<Node> node) : m_node(std::move(node)) {}
    bool Equals(std::wstring_view text) const;

    std::shared_ptr<Node> m_node; // null: the empty path
};
