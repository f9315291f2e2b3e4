// The public service's URL is a build setting that Vite injects into the page; in Node it
// comes from scripts/with-services.sh. Imported before any web module that reads it.
Object.assign(globalThis, { __PUBLIC_SERVICE_URL__: process.env.KORVO_SERVICE_URL });
