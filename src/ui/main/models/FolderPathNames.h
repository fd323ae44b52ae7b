#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "disk/SharedPath.h"

// Calls name(folder) for each folder a found item's folder path names, outermost first: only what
// follows the first colon (the source's name ends there) and the backslash behind it names folders.
template <typename NameFunction> void ForEachFolderName(std::wstring_view folderPath, NameFunction&& name)
{
    const size_t colon = folderPath.find(L':');
    std::wstring_view rest =
        colon == std::wstring_view::npos ? std::wstring_view() : folderPath.substr(colon + 1);
    if (!rest.empty() && rest.front() == L'\\')
        rest.remove_prefix(1);
    std::wstring folder;
    while (!rest.empty()) {
        const size_t end = rest.find(L'\\');
        folder.assign(rest.substr(0, end));
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        name(folder);
    }
}

// Follows the folder names of shared folder paths to a position (a tree entry, a rank) one path
// piece at a time. What a piece's text ends in (the position its closed names lead to and the name
// still open behind its last backslash) is kept for every piece made below another and for every
// piece others were made below, so a path below a known one costs only its own text, and a chain of
// folders thousands deep is read once in all, never as one whole text per folder. The names are those
// ForEachFolderName gives, or, with every piece named, each backslash-separated piece of the text.
template <typename Position> class CFolderPathWalk
{
public:
    enum class Names : uint8_t {
        AfterSourceName, // as ForEachFolderName
        EveryPiece,      // "C:", "a" and "b" from "C:\a\b"; "C:", "a" and "" from "C:\a\"
    };
    using Step = std::function<Position(Position at, const std::wstring& name)>;

    CFolderPathWalk(Names names, Step step) : m_names(names), m_step(std::move(step)) {}

    // The position of the path's last name, from start.
    Position End(const SharedPath& path, Position start)
    {
        if (m_hasLast && path.SharesWith(m_lastPath) && start == m_lastStart)
            return m_lastEnd;
        // The pieces not yet known, innermost first.
        std::vector<SharedPath> pieces;
        const State* known = nullptr;
        for (SharedPath piece = path; !piece.empty(); piece = piece.Parent()) {
            const auto found = m_states.find(piece.Identity());
            if (found != m_states.end() && found->second.Start == start) {
                known = &found->second;
                break;
            }
            pieces.push_back(piece);
        }
        State state =
            known ? Restored(*known)
                  : State{{}, start, start, {}, 0, m_names == Names::EveryPiece ? kInNames : kBeforeColon};
        for (size_t i = pieces.size(); i-- > 0;) {
            Read(pieces[i].Tail(), state);
            // A path made whole from its text is kept only when others were made below it: a run of
            // items each with its own copy of one text would otherwise keep a state per item.
            if (i > 0 || !pieces[i].Parent().empty())
                m_states.insert_or_assign(pieces[i].Identity(), Kept(pieces[i], state));
        }
        // Every piece names one, even an empty last one; otherwise a last name is one that is there.
        const bool lastName = m_names == Names::EveryPiece ? !path.empty() : !state.Open.empty();
        const Position end = lastName ? m_step(state.At, state.Open) : state.At;
        m_hasLast = true;
        m_lastPath = path;
        m_lastStart = start;
        m_lastEnd = end;
        return end;
    }

    // Forgets every path: positions may go, or the paths be let go.
    void Clear()
    {
        m_states.clear();
        m_hasLast = false;
        m_lastPath = SharedPath();
    }

private:
    static constexpr uint8_t kBeforeColon = 0, kAfterColon = 1, kInNames = 2;

    struct State
    {
        SharedPath Path; // holds the piece, so its identity is not another's while the state is kept
        Position Start;
        Position At;         // where the names closed by a backslash lead
        std::wstring Open;   // the name behind the last backslash, unless OpenInTail says where it is
        uint32_t OpenInTail; // the length of the name behind the last backslash when it ends Path's tail
        uint8_t Phase;
    };

    // The state kept for a piece: a name that ends the piece's own text is read from there again, so a
    // chain of folders with long names keeps no second copy of each name.
    static State Kept(const SharedPath& piece, const State& state)
    {
        State kept{piece, state.Start, state.At, {}, 0, state.Phase};
        if (piece.Tail().ends_with(state.Open))
            kept.OpenInTail = static_cast<uint32_t>(state.Open.size());
        else
            kept.Open = state.Open;
        return kept;
    }

    static State Restored(const State& kept)
    {
        State state = kept;
        if (kept.OpenInTail != 0) {
            const std::wstring_view tail = kept.Path.Tail();
            state.Open.assign(tail.substr(tail.size() - kept.OpenInTail));
            state.OpenInTail = 0;
        }
        return state;
    }

    void Read(std::wstring_view text, State& state) const
    {
        for (const wchar_t c : text) {
            if (state.Phase == kBeforeColon) {
                if (c == L':')
                    state.Phase = kAfterColon;
                continue;
            }
            if (state.Phase == kAfterColon) {
                state.Phase = kInNames;
                if (c == L'\\')
                    continue;
            }
            if (c == L'\\') {
                state.At = m_step(state.At, state.Open);
                state.Open.clear();
            } else {
                state.Open += c;
            }
        }
    }

    Names m_names;
    Step m_step;
    std::unordered_map<const void*, State> m_states;
    bool m_hasLast = false;
    SharedPath m_lastPath;
    Position m_lastStart{};
    Position m_lastEnd{};
};
