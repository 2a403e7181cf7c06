// The precompiled headers of a layer are built with this empty unit (cmake/VunoPch.cmake).
