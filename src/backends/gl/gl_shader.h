#pragma once
// Shader programs. Sources are written once in the subset that GLSL 3.30 core and GLSL ES 3.00
// share; the version line and precision defaults are put in front for the context at hand.
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "backends/gl/gl_api.h"

namespace ql::gl {

void SetShaderDialect(bool gles);

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // False (with the compiler's log written to the engine log) when it does not build.
  bool Build(std::string_view name, std::string_view vertex, std::string_view fragment);
  void Use() const { glUseProgram(id_); }
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
  void Set(const char* name, int v) const { glUniform1i(Uniform(name), v); }
  void Set(const char* name, float v) const { glUniform1f(Uniform(name), v); }
  void Set(const char* name, const glm::vec2& v) const { glUniform2f(Uniform(name), v.x, v.y); }
  void Set(const char* name, const glm::vec3& v) const { glUniform3f(Uniform(name), v.x, v.y, v.z); }
  void Set(const char* name, const glm::vec4& v) const { glUniform4f(Uniform(name), v.x, v.y, v.z, v.w); }
  void Set(const char* name, const glm::mat4& m) const;
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

}  // namespace ql::gl
