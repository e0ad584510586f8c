// mkfields: lists what an image's layout is made of, read from the headers
// named on the command line (the static-data record, its state records and
// the object layouts), as lines for image/layout.cpp to include:
//   RECORD(S)         a struct S (its size and alignment)
//   FIELD(S, m)       each data member m of S, in declaration order
//   CONSTANT(q)       each integral constant and enumerator, qualified
//                     by its namespaces
// The compiler then gives every offset, size and value, so a field added
// anywhere, padding included, changes the layout digest without anyone
// listing it by hand. The headers are plain declarations; what this reads
// is exactly that: structs, namespaces, enums and constexpr variables.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_TOKENS = 200000, TOKEN_CHARS = 64, MAX_DEPTH = 32;

char tokens[MAX_TOKENS][TOKEN_CHARS];
int ntokens;

bool ident_char(int c) { return std::isalnum(c) || c == '_'; }

// Splits a file into identifiers, numbers and single punctuation
// characters ("::" kept whole), leaving out comments, strings and
// preprocessor lines.
bool tokenize(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  static char text[1 << 20];
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  bool line_start = true;
  for (size_t i = 0; i < n;) {
    char c = text[i];
    if (c == '\n') { line_start = true; i++; continue; }
    if (std::isspace(uint8_t(c))) { i++; continue; }
    if (line_start && c == '#') {  // preprocessor line, with continuations
      while (i < n && !(text[i] == '\n' && text[i - 1] != '\\')) i++;
      continue;
    }
    line_start = false;
    if (c == '/' && text[i + 1] == '/') { while (i < n && text[i] != '\n') i++; continue; }
    if (c == '/' && text[i + 1] == '*') {
      i += 2;
      while (i < n && !(text[i] == '*' && text[i + 1] == '/')) i++;
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'') {  // literals only matter as "not a name"
      char q = c;
      for (i++; i < n && text[i] != q; i++)
        if (text[i] == '\\') i++;
      i++;
      std::strcpy(tokens[ntokens++], "\"\"");
      continue;
    }
    if (ntokens >= MAX_TOKENS) return false;
    char* t = tokens[ntokens++];
    int k = 0;
    if (ident_char(c)) {
      while (i < n && ident_char(text[i]) && k < TOKEN_CHARS - 1) t[k++] = text[i++];
    } else if (c == ':' && text[i + 1] == ':') {
      t[k++] = ':', t[k++] = ':', i += 2;
    } else {
      t[k++] = c, i++;
    }
    t[k] = 0;
  }
  return true;
}

bool is(int i, const char* s) { return i < ntokens && std::strcmp(tokens[i], s) == 0; }
bool is_ident(int i) { return i < ntokens && (std::isalpha(uint8_t(tokens[i][0])) || tokens[i][0] == '_'); }

// The enclosing scopes: namespaces (named or not) and other braces.
struct Scope {
  char name[TOKEN_CHARS];
  int kind;  // 0 namespace, 1 struct, 2 enum, 3 other (function body, initializer)
};
Scope scopes[MAX_DEPTH];
int depth;

void qualified(const char* name) {
  for (int d = 0; d < depth; d++)
    if (scopes[d].kind == 0 && scopes[d].name[0]) std::printf("%s::", scopes[d].name);
  std::printf("%s", name);
}

// Index of the token after the matching close of the bracket at i.
int skip_group(int i) {
  int level = 0;
  for (; i < ntokens; i++) {
    if (is(i, "(") || is(i, "[") || is(i, "{")) level++;
    if (is(i, ")") || is(i, "]") || is(i, "}")) {
      if (--level == 0) return i + 1;
    }
  }
  return i;
}

// One member declaration of a struct, tokens [from, to) before its ';':
// every declarator's name (the identifier before '[', '=' or ',').
void member(const char* record, int from, int to) {
  static const char* const SKIP[] = {"static", "constexpr", "using", "typedef", "friend",
                                     "enum", "struct", "public", "private", "template"};
  for (const char* s : SKIP)
    if (is(from, s)) return;
  for (int i = from; i < to; i++)
    if (is(i, "(")) return;  // a member function
  int last = -1;
  for (int i = from; i <= to; i++) {
    if (i == to || is(i, ",") || is(i, "[") || is(i, "=")) {
      if (last >= 0) std::printf("FIELD(%s, %s)\n", record, tokens[last]);
      last = -1;
      while (i < to && !is(i, ",")) i = is(i, "[") || is(i, "{") ? skip_group(i) : i + 1;
      continue;
    }
    if (is_ident(i)) last = i;
  }
}

// A constexpr declaration [from, to): each declarator that is an
// integral variable (no pointers, texts or floating point).
void constants(int from, int to) {
  for (int i = from; i < to && !is(i, "="); i++)
    if (is(i, "*") || is(i, "char") || is(i, "double") || is(i, "float") || is(i, "(")) return;
  for (int i = from; i < to; i++) {
    if (!is_ident(i) || !(is(i + 1, "=") || is(i + 1, "{"))) continue;
    std::printf("CONSTANT(");
    qualified(tokens[i]);
    std::printf(")\n");
    // on to the next declarator
    for (i += 1; i < to && !is(i, ","); i = is(i, "(") || is(i, "{") ? skip_group(i) : i + 1) {}
  }
}

// Enumerators of the enum whose body runs from the '{' at open.
int enumerators(int open) {
  int i = open + 1;
  while (i < ntokens && !is(i, "}")) {
    if (is_ident(i)) {
      std::printf("CONSTANT(");
      qualified(tokens[i]);
      std::printf(")\n");
    }
    while (i < ntokens && !is(i, ",") && !is(i, "}")) i = is(i, "(") ? skip_group(i) : i + 1;
    if (is(i, ",")) i++;
  }
  return i + 1;
}

void push(const char* name, int kind) {
  if (depth < MAX_DEPTH) {
    std::snprintf(scopes[depth].name, TOKEN_CHARS, "%s", name);
    scopes[depth].kind = kind;
  }
  depth++;
}

// Walks the tokens of one file at namespace scope.
void scan() {
  depth = 0;
  int stmt = 0;  // first token of the current declaration
  for (int i = 0; i < ntokens;) {
    bool in_struct = depth > 0 && depth <= MAX_DEPTH && scopes[depth - 1].kind == 1;
    bool at_ns = depth == 0 || (depth <= MAX_DEPTH && scopes[depth - 1].kind == 0);
    if (is(i, "namespace") && at_ns) {
      int j = i + 1;
      const char* name = is_ident(j) ? tokens[j++] : "";
      if (is(j, "{")) {
        push(name, 0);
        i = stmt = j + 1;
        continue;
      }
    }
    if ((is(i, "struct") || is(i, "class")) && is_ident(i + 1) && is(i + 2, "{") &&
        (at_ns || in_struct) && i == stmt) {
      push(tokens[i + 1], 1);
      std::printf("RECORD(%s)\n", tokens[i + 1]);
      i = stmt = i + 3;
      continue;
    }
    if (is(i, "enum") && i == stmt && (at_ns || in_struct)) {
      int j = i + 1;
      while (j < ntokens && !is(j, "{") && !is(j, ";")) j++;
      if (is(j, "{")) {
        i = enumerators(j);
        if (is(i, ";")) i++;
        stmt = i;
        continue;
      }
    }
    if ((is(i, "public") || is(i, "private") || is(i, "protected")) && is(i + 1, ":")) {
      i = stmt = i + 2;
      continue;
    }
    if (is(i, "{")) {
      if (at_ns && is(stmt, "constexpr") && i > 0 && !is(i - 1, ")")) {  // a braced initializer
        i = skip_group(i);
        continue;
      }
      push("", 3);
      i++;
      stmt = i;
      continue;
    }
    if (is(i, "}")) {
      if (depth > 0) depth--;
      i++;
      if (is(i, ";")) i++;
      stmt = i;
      continue;
    }
    if (is(i, ";")) {
      if (in_struct) member(scopes[depth - 1].name, stmt, i);
      if (at_ns && is(stmt, "constexpr")) constants(stmt + 1, i);
      stmt = ++i;
      continue;
    }
    i++;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("// Generated by mkfields from the layout headers; do not edit.\n");
  for (int a = 1; a < argc; a++) {
    ntokens = 0;
    if (!tokenize(argv[a])) {
      std::fprintf(stderr, "mkfields: cannot read %s\n", argv[a]);
      return 1;
    }
    std::printf("// %s\n", argv[a]);
    scan();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
