// A reused library's stand-in unit (see Q_REUSE_LIBS in QBuild.cmake): the archive needs one member.
