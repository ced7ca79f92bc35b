#!/bin/sh
echo "juceaide is not available in this build: the step that ran it is not supported here" >&2
exit 1
