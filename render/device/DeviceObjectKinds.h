#pragma once
// Plugs every device-object kind (textures with the texture resources' seam,
// vertex and index buffers, shaders, meshes) into the render device's factories and
// reset table. Start-up calls it once it has made the render device.
void InstallDeviceObjectKinds();
