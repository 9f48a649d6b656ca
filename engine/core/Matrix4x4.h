// Matrix4x4: a 4x4 float matrix acting on column vectors (m(row, col); a point p maps to M * (p, 1)).
// Builders for translation-rotation-scale, perspective and orthographic projections (right-handed view
// space looking down -z, clip depth -1..1). A plain value, any thread.
#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/core/Vector4.h"

namespace engine {

struct Matrix4x4 {
  float m[16] = {};  // column-major: element (row, col) at m[col * 4 + row]

  float operator()(int row, int col) const { return m[col * 4 + row]; }
  float& operator()(int row, int col) { return m[col * 4 + row]; }

  static Matrix4x4 identity();
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Scale(Vector3 s);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  // fovY in degrees.
  static Matrix4x4 Perspective(float fovY, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

  // The inverse; the zero matrix when this one is singular.
  Matrix4x4 inverse() const;
  Vector4 operator*(Vector4 v) const;
  // A point, with the perspective divide when the last row is not (0, 0, 0, 1).
  Vector3 MultiplyPoint(Vector3 p) const;
  // A point through the upper 3x4 part only (no divide).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  // A direction (no translation).
  Vector3 MultiplyVector(Vector3 v) const;
  Vector3 GetColumn3(int col) const { return {(*this)(0, col), (*this)(1, col), (*this)(2, col)}; }

  // Splits an affine matrix into translation, rotation and positive scale (shear is lost).
  void Decompose(Vector3& t, Quaternion& r, Vector3& s) const;

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

}  // namespace engine
