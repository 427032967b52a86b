#!/bin/bash
# Puts the PostgreSQL programs of this installation on the user's PATH.
app=$(cd "$(dirname "$0")/.." && pwd)
line="export PATH=\"$app/pgsql/bin:\$PATH\""
grep -qxF "$line" "$HOME/.profile" 2>/dev/null || echo "$line" >>"$HOME/.profile"
