/*
 * Turns pairs of GLSL bodies into linked programs, putting the version line of the chosen dialect
 * in front of each. The dialect is one flag shared by all programs and read as each stage
 * compiles, so it must be set before the first Build. A failed build is logged and leaves the
 * object's previous program in place.
 */
#include "backends/gl/gl_shader.h"

#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/log.h"

namespace ql::gl {

namespace {

bool g_gles = false;

// GLSL ES has no default fragment precision for float or sampler2DShadow. Line numbers in compile
// logs run 3 ahead of the body here, 1 ahead on desktop.
std::string Prelude() {
  if (g_gles) return "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
  return "#version 330 core\n";
}

GLuint Compile(GLenum kind, std::string_view name, std::string_view body) {
  std::string source = Prelude() + std::string(body);
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so an empty log still prints.
    std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
    glGetShaderInfoLog(s, length, nullptr, log.data());
    Log::Error(Str("shader '", name, "' (", kind == GL_VERTEX_SHADER ? "vertex" : "fragment",
                   ") does not compile: ", log.data()));
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

void SetShaderDialect(bool gles) { g_gles = gles; }

Program::~Program() {
  if (id_) glDeleteProgram(id_);
}

bool Program::Build(std::string_view name, std::string_view vertex, std::string_view fragment) {
  GLuint vs = Compile(GL_VERTEX_SHADER, name, vertex);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, name, fragment);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // While attached, shaders are only flagged; GL frees them with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error(Str("shader '", name, "' does not link: ", log));
    glDeleteProgram(p);
    return false;
  }
  if (id_) glDeleteProgram(id_);
  id_ = p;
  return true;
}

// Uniform calls act on the program in use, so call Use() first.
void Program::Set(const char* name, const glm::mat4& m) const {
  glUniformMatrix4fv(Uniform(name), 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace ql::gl
