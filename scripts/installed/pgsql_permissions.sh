#!/bin/bash
# Makes the local cluster private to its owner.
app=$(cd "$(dirname "$0")/.." && pwd)
chmod 700 "$app/pgsql/data"
