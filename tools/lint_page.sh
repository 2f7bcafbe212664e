#!/usr/bin/env bash
# ESLint over the page (ui/eslint.config.js): the TypeScript and React-hooks rules and the import
# zones that keep features from importing one another. Fails on any finding, warnings included.
set -euo pipefail
cd "$(dirname "$0")/../ui"
npx eslint --max-warnings 0 .
echo "lint: the page follows ui/eslint.config.js"
