// The page's lint rules: the recommended JavaScript, TypeScript and React-hooks checks, and the
// import zones that keep the folders layered. Features never import one another (app/MainPage
// composes them); the shared folders import no feature and no page code; only tests and the
// test helpers reach into testing/.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import globals from "globals";

const features = ["columns", "files", "merge", "presets", "settings"];
const shared = ["components", "hooks", "lib", "native", "styles"];

const featureZones = features.map((feature) => ({
  target: `./src/features/${feature}`,
  from: "./src/features",
  except: [`./${feature}`],
  message: "Features do not import one another; app/MainPage composes them.",
}));

const sharedZones = shared.flatMap((folder) => [
  {
    target: `./src/${folder}`,
    from: "./src/features",
    message: "Shared code does not depend on a feature.",
  },
  {
    target: `./src/${folder}`,
    from: "./src/app",
    message: "Shared code does not depend on the page.",
  },
]);

const appZone = {
  target: "./src/features",
  from: "./src/app",
  message: "Features do not import the page that composes them.",
};

export default tseslint.config(
  { ignores: ["node_modules", "../out"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "import-x": importX },
    settings: { "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })] },
    rules: {
      "import-x/no-restricted-paths": ["error", { zones: [...featureZones, ...sharedZones, appZone] }],
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            { group: ["**/testing/*"], message: "Only tests and test helpers use testing/." },
          ],
        },
      ],
      eqeqeq: ["error", "always", { null: "ignore" }],
      "@typescript-eslint/consistent-type-imports": "error",
    },
  },
  {
    // Tests and fakes stand in for the untyped bridge, so they may hold loose values.
    files: ["src/**/*.test.{ts,tsx}", "src/testing/**", "src/test-setup.ts"],
    rules: { "no-restricted-imports": "off", "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["vite.config.ts", "eslint.config.js"],
    languageOptions: { globals: globals.node },
  },
);
