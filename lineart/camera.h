// The 3D camera that line-art modules project through: an eye on the z axis looking toward
// +z, a focal length, an optional view box that rejects points outside it, and a rotation of
// the world about the eye. Coordinates are doubles in surface pixels; projected points are
// signed 32-bit surface pixels with y growing down the rows.
#pragma once

#include <cstdint>
#include <memory>

namespace velmo {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A viewport rectangle in surface pixels; cameras use right and bottom (left and top are 0).
struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct Camera;
// Projects p: writes x and y, returns 0 when projected, 1 when rejected (x = y = 0).
using ProjectOp = int32_t (*)(Camera* camera, int32_t* x, int32_t* y, const Vec3& p);

struct Camera {
  int32_t clip = 0;     // non-zero: points outside the view box are rejected
  int32_t outside = 0;  // set by the last projection: the point was outside the view box
  int32_t behind = 0;   // set by the last projection: the point was behind or near the eye
  double viewWidth = 0.0;
  double viewHeight = 0.0;
  double halfWidth = 0.0;  // screen position of the eye axis
  double halfHeight = 0.0;
  double focal = 200.0;
  Vec3 boxMin;  // (-width, -height, eye z when the viewport was set)
  Vec3 boxMax;  // (width, height, focal length when the viewport was set)
  Vec3 eye{0.0, 0.0, -125.0};
  Vec3 angles;                         // rotation of the world about the eye, radians about x, y, z
  Vec3 spare{-100.0, -100.0, -100.0};  // kept for layout; nothing reads it
  ProjectOp project = nullptr;
};

// A new camera over `window` (320 x 200 when null), with the defaults. The view box's z range
// is (0, 0) until SetCameraViewport runs again; owners call it right after creating.
Camera* CreateCamera(const ViewRect* window);
// Releases the camera; 1 when memory was released, 0 for null.
int32_t FreeCamera(Camera* camera);

struct CameraDeleter {
  void operator()(Camera* camera) const { FreeCamera(camera); }
};
using CameraPtr = std::unique_ptr<Camera, CameraDeleter>;

// Sets the viewport and the view box from the rectangle's right and bottom and the current eye
// z and focal length.
void SetCameraViewport(Camera* camera, const ViewRect& rect);

// Rotates p about z by az, then about x by ax, then about y by ay.
void RotateXYZ(Vec3& p, double ax, double ay, double az);

// The standard projection (see ProjectOp).
int32_t CameraProject(Camera* camera, int32_t* x, int32_t* y, const Vec3& p);

// Project through the camera's projection operation.
int32_t ProjectPoint(Camera* camera, int32_t* x, int32_t* y, const Vec3& p);
template <typename PointT>
int32_t ProjectToPoint(Camera* camera, PointT* out, const Vec3& p) {
  return ProjectPoint(camera, &out->x, &out->y, p);
}

}  // namespace velmo
