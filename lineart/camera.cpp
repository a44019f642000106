// Camera set-up and the perspective projection. The eye is also the centre about which the
// camera's rotation turns the world, so a point is moved to eye-relative coordinates, turned,
// and moved back before it is tested and projected.
#include "lineart/camera.h"

#include <cmath>

#include "platform/numeric.h"

namespace velmo {

Camera* CreateCamera(const ViewRect* window) {
  Camera* camera = new Camera{};
  const ViewRect rect = window ? *window : ViewRect{0, 0, 320, 200};
  // The viewport is set while focal length and eye are still zero, as the box's z range shows.
  camera->focal = 0.0;
  camera->eye = Vec3{};
  SetCameraViewport(camera, rect);
  camera->clip = 0;
  camera->outside = 0;
  camera->behind = 0;
  camera->eye = Vec3{0.0, 0.0, -125.0};
  camera->angles = Vec3{};
  camera->spare = Vec3{-100.0, -100.0, -100.0};
  camera->focal = 200.0;
  camera->project = CameraProject;
  return camera;
}

int32_t FreeCamera(Camera* camera) {
  if (camera == nullptr) return 0;
  delete camera;
  return 1;
}

void SetCameraViewport(Camera* camera, const ViewRect& rect) {
  camera->viewWidth = rect.right;
  camera->viewHeight = rect.bottom;
  camera->halfWidth = camera->viewWidth * 0.5;
  camera->halfHeight = camera->viewHeight * 0.5;
  camera->boxMin = Vec3{-camera->viewWidth, -camera->viewHeight, camera->eye.z};
  camera->boxMax = Vec3{camera->viewWidth, camera->viewHeight, camera->focal};
}

void RotateXYZ(Vec3& p, double ax, double ay, double az) {
  const double x1 = p.y * std::sin(az) + p.x * std::cos(az);
  const double y1 = -p.x * std::sin(az) + p.y * std::cos(az);
  const double y2 = p.z * std::sin(ax) + y1 * std::cos(ax);
  const double z1 = -y1 * std::sin(ax) + p.z * std::cos(ax);
  const double z2 = z1 * std::cos(ay) + x1 * std::sin(ay);
  const double x2 = -z1 * std::sin(ay) + x1 * std::cos(ay);
  p = Vec3{x2, y2, z2};
}

namespace {

bool InsideBox(const Camera& c, const Vec3& q) {
  return c.boxMin.x < q.x && q.x < c.boxMax.x && c.boxMin.y < q.y && q.y < c.boxMax.y &&
         c.boxMin.z < q.z && q.z < c.boxMax.z;
}

}  // namespace

int32_t CameraProject(Camera* camera, int32_t* x, int32_t* y, const Vec3& p) {
  const Vec3& eye = camera->eye;
  Vec3 q{p.x - eye.x, p.y - eye.y, p.z - eye.z};
  RotateXYZ(q, camera->angles.x, camera->angles.y, camera->angles.z);
  q = Vec3{q.x + eye.x, q.y + eye.y, q.z + eye.z};
  *x = 0;
  *y = 0;
  camera->outside = 0;
  camera->behind = 0;
  if (camera->clip) {
    if (!InsideBox(*camera, q)) {
      camera->outside = 1;
      return 1;
    }
  } else if (q.z - 10.0 < eye.z) {
    camera->behind = 1;
    return 1;
  }
  // With the clip flag set the box still admits z close to the eye; never divide by zero.
  const double depth = q.z - eye.z;
  if (depth == 0.0) {
    camera->behind = 1;
    return 1;
  }
  *x = TruncToInt((q.x - eye.x) / depth * camera->focal + eye.x + camera->halfWidth);
  *y = TruncToInt(camera->halfHeight - ((q.y - eye.y) / depth * camera->focal + eye.y));
  return 0;
}

int32_t ProjectPoint(Camera* camera, int32_t* x, int32_t* y, const Vec3& p) {
  return camera->project(camera, x, y, p);
}

}  // namespace velmo
