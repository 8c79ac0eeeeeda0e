#include "producer/payload/path_glob.h"

#include <vector>

namespace {

enum class Token { kLiteral, kOne, kStar, kAnyRun, kDirectories };

struct Piece {
  Token token;
  char byte;
};

std::vector<Piece> tokens(const std::string& glob) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < glob.size(); ++i) {
    if (glob.compare(i, 3, "**/") == 0) {
      pieces.push_back({Token::kDirectories, 0});
      i += 2;
    } else if (glob.compare(i, 2, "**") == 0) {
      pieces.push_back({Token::kAnyRun, 0});
      ++i;
    } else if (glob[i] == '*') {
      pieces.push_back({Token::kStar, 0});
    } else if (glob[i] == '?') {
      pieces.push_back({Token::kOne, 0});
    } else {
      pieces.push_back({Token::kLiteral, glob[i]});
    }
  }
  return pieces;
}

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Matching by table: reachable[j] tells whether the pieces so far can match
// the first j bytes of the path. Each piece takes one pass over the path, so
// the time is pieces times path length whatever the pattern.
std::vector<char> advance(const Piece& piece, const std::string& path, const std::vector<char>& reachable) {
  size_t n = path.size();
  std::vector<char> next(n + 1, 0);
  bool open = false;  // kStar: a match may still end here; kAnyRun, kDirectories: one has begun
  for (size_t j = 0; j <= n; ++j) {
    switch (piece.token) {
      case Token::kLiteral:
        if (reachable[j] && j < n && path[j] == piece.byte) next[j + 1] = 1;
        break;
      case Token::kOne:
        if (reachable[j] && j < n && path[j] != '/') {
          size_t end = j + 1;
          while (end < n && isContinuation(path[end])) ++end;
          next[end] = 1;
        }
        break;
      case Token::kStar:
        open = reachable[j] || (open && path[j - 1] != '/');
        next[j] = open;
        break;
      case Token::kAnyRun:
        open = open || reachable[j];
        next[j] = open;
        break;
      case Token::kDirectories:
        next[j] = reachable[j] || (open && path[j - 1] == '/');
        open = open || reachable[j];
        break;
    }
  }
  return next;
}

}  // namespace

bool globMatches(const std::string& glob, const std::string& path) {
  std::vector<char> reachable(path.size() + 1, 0);
  reachable[0] = 1;
  for (const Piece& piece : tokens(glob)) reachable = advance(piece, path, reachable);
  return reachable[path.size()];
}
